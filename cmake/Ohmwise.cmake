# Shared compile settings and small helpers for the project's targets.

add_compile_options(-Wall -Wextra)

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
    set_property(GLOBAL APPEND PROPERTY OHMWISE_LIBS ${name})
endfunction()

# ohmwise_test(NAME SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest executable per area. LABELS "threaded" marks suites that the
# ThreadSanitizer build runs; "gui" suites need Qt Widgets (offscreen).
function(ohmwise_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE OHMWISE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
