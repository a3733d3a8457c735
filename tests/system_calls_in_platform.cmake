# Only the platform layer calls the operating system: no source above it includes a system header of the
# file API, and the platform's own headers and its sources outside linux/ include none either, so that
# another system is new files beside linux/, not changes to the callers.
#   cmake -DSOURCE_DIR=<repository>/src -P system_calls_in_platform.cmake
# The front ends' terminal, stop signals and signal pipe stay with them, and so does the GUI's
# single-instance socket: they are the programs' own, not file access. So is the confinement of
# quillock-decoder, a program of its own that links no platform layer: every call it makes lies in its own
# sources, beside the seccomp filter that allows exactly those calls on exactly its four descriptors.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "SOURCE_DIR must name the src folder")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(front_end_own
    cli/Terminal.cpp # the terminal's modes and size
    cli/TerminalUi.cpp # the progress line on the terminal
    cli/Signals.cpp # the first SIGINT or SIGTERM stops the run
    cli/main.cpp # ends by the signal that stopped it
    app/main.cpp # the signal pipe into the event loop
    decoder/Confinement.cpp # rlimits, no_new_privs, Landlock and the seccomp filter itself
    decoder/main.cpp # the four descriptors handed over, at their fixed numbers, and the tests' forbidden calls
    decoder/Fonts.cpp # ImageMagick's fonts mapped read-only before the filter closes the file system
)
set(system_header "^#[ \t]*include[ \t]*<(sys/[^>]*|linux/[^>]*|fcntl\\.h|unistd\\.h|dirent\\.h|poll\\.h|sched\\.h)>")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(problems "")
foreach(source IN LISTS sources)
    if(source MATCHES "^platform/(linux|desktop)/" OR source IN_LIST front_end_own)
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "${system_header}")
            string(APPEND problems "\n  ${source}: ${line}")
        endif()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "These sources call the system beside the platform's Linux files:${problems}")
endif()
