# Hardened optimised builds: the compile and link flags Debian builds its
# packages with, as dpkg-buildflags gives them with every hardening feature
# on (fortified functions, stack protector, read-only relocations bound at
# start-up, position-independent executables). Their -g is left out
# through dpkg-buildflags' own DEB_*FLAGS_MAINT_STRIP: the packages strip
# debug information and ship no debug packages, and compiling it would make
# the build tree take some 70% more processor time.
#
# Only for Release and RelWithDebInfo builds without sanitizers or fuzzing:
# fortified functions and the sanitizers' interceptors do not mix.
option(OHMWISE_HARDEN "Build optimised trees with the hardening flags dpkg-buildflags gives" ON)

function(_ohmwise_hardening_flags)
    if(NOT OHMWISE_HARDEN OR OHMWISE_SANITIZE OR OHMWISE_FUZZ)
        return()
    endif()
    if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
        return()
    endif()
    find_program(OHMWISE_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT OHMWISE_DPKG_BUILDFLAGS)
        message(FATAL_ERROR "OHMWISE_HARDEN needs dpkg-buildflags (package dpkg-dev); "
                            "scripts/setup-debian.sh installs it, -DOHMWISE_HARDEN=OFF goes without")
    endif()
    # Run from the source folder, so that -ffile-prefix-map maps it to ".".
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
                    ${OHMWISE_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        set(${kind} "${flags}")
    endforeach()
    # CMake's build type adds its own optimisation level (-O3 for Release)
    # after these, so -O2 here gives way to it.
    set(CMAKE_C_FLAGS "${CPPFLAGS} ${CFLAGS} ${CMAKE_C_FLAGS}" PARENT_SCOPE)
    set(CMAKE_CXX_FLAGS "${CPPFLAGS} ${CXXFLAGS} ${CMAKE_CXX_FLAGS}" PARENT_SCOPE)
    foreach(kind EXE SHARED MODULE)
        set(CMAKE_${kind}_LINKER_FLAGS "${LDFLAGS} ${CMAKE_${kind}_LINKER_FLAGS}" PARENT_SCOPE)
    endforeach()
    message(STATUS "Hardened build: ${CPPFLAGS} ${CXXFLAGS} | ${LDFLAGS}")
endfunction()
_ohmwise_hardening_flags()
