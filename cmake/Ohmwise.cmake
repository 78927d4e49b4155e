# Shared compile settings and small helpers for the project's targets.

add_compile_options(-Wall -Wextra)

# CI builds make a warning in the project's code an error.
option(OHMWISE_WERROR "Treat compiler warnings as errors" OFF)
if(OHMWISE_WERROR)
    add_compile_options(-Werror)
    # GCC 12 warns about the memcpy inside libstdc++'s own string
    # concatenation once it is inlined, with sizes no string can have (GCC
    # bugs 105329 and 105651). They stay visible but do not fail the build;
    # other compilers, and later GCCs that fixed them, keep them fatal.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        add_compile_options(-Wno-error=restrict -Wno-error=stringop-overflow)
    endif()
endif()

# Fuzz builds instrument every library for coverage, not only the fuzz
# executables, or the fuzzer sees next to nothing of the code under test.
# Undefined behaviour is fatal, as in the sanitizer builds: a report that
# only prints lets the run go on, saves no input and exits 0.
if(OHMWISE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

if(OHMWISE_SANITIZE)
    list(JOIN OHMWISE_SANITIZE "," _ohmwise_san)
    add_compile_options(-fsanitize=${_ohmwise_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${_ohmwise_san})
endif()

# ohmwise_library(NAME SOURCES ... [DEPS ...])
# One static library per layer; include paths are rooted at the source tree
# so every include reads "link/HexText.h", "platform/ini/IniFile.h", ...
function(ohmwise_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
    # moc only where Qt is linked; the plain C++ layers stay free of it.
    if("${ARG_DEPS}" MATCHES "Qt6::")
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    set_property(GLOBAL APPEND PROPERTY OHMWISE_LIBS ${name})
endfunction()

# ohmwise_test(NAME SOURCES ... DEPS ... [LABELS label] [QT_MAIN | GUI_MAIN | X11_MAIN])
# One GoogleTest executable per area, with at most one label: "threaded"
# marks suites that the ThreadSanitizer build runs (the AddressSanitizer
# build runs every GUI-free suite); "gui" suites need Qt Widgets (offscreen).
# QT_MAIN / GUI_MAIN give the suite a main() that first creates a
# QCoreApplication / QApplication, for tests that need an event loop;
# X11_MAIN a QApplication on an Xvfb of the suite's own (xcb platform).
function(ohmwise_test name)
    cmake_parse_arguments(ARG "QT_MAIN;GUI_MAIN;X11_MAIN" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    if(ARG_X11_MAIN)
        target_link_libraries(${name} PRIVATE ohmwise_test_x11_main)
    elseif(ARG_GUI_MAIN)
        target_link_libraries(${name} PRIVATE ohmwise_test_gui_main)
    elseif(ARG_QT_MAIN)
        target_link_libraries(${name} PRIVATE ohmwise_test_qt_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE OHMWISE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    # An empty LABELS value would swallow the next property name.
    set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(ARG_LABELS)
        # One label per suite: test discovery splits a list of labels apart.
        list(LENGTH ARG_LABELS label_count)
        if(label_count GREATER 1)
            message(FATAL_ERROR "${name}: give one label, not ${ARG_LABELS}")
        endif()
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
endfunction()

# ohmwise_require_no_gui(TARGET): configuring fails when TARGET links Qt Gui
# or Widgets, directly or through any library it links. Called at the end of
# the folder that defines TARGET; the libraries it names must be defined by
# then (the layers come in order, so they are).
function(_ohmwise_gui_in target out)
    set(found "")
    get_property(seen GLOBAL PROPERTY _OHMWISE_NO_GUI_SEEN)
    if(target IN_LIST seen)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY _OHMWISE_NO_GUI_SEEN ${target})
    if(target MATCHES "^Qt6::(Gui|Widgets|PrintSupport|Svg)$")
        set(${out} ${target} PARENT_SCOPE)
        return()
    endif()
    if(NOT TARGET ${target})
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    if(links)
        foreach(link ${links})
            _ohmwise_gui_in(${link} sub)
            if(sub)
                set(${out} "${target} -> ${sub}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endif()
    set(${out} "" PARENT_SCOPE)
endfunction()

function(ohmwise_require_no_gui target)
    set_property(GLOBAL PROPERTY _OHMWISE_NO_GUI_SEEN "")
    _ohmwise_gui_in(${target} chain)
    if(chain)
        message(FATAL_ERROR "${target} must link Qt Core only, yet links ${chain}")
    endif()
    message(STATUS "${target} links Qt Core only")
endfunction()
