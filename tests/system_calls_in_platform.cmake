# Only the platform layer calls the operating system: no source above it includes a system header of the
# file API, and the platform's own headers and its sources outside linux/ include none either, so that
# another system is new files beside linux/, not changes to the callers.
#   cmake -DSOURCE_DIR=<repository>/src -P system_calls_in_platform.cmake
# The front ends' terminal, stop signals and signal pipe stay with them, and so does the GUI's
# single-instance socket: they are the programs' own, not file access.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "SOURCE_DIR must name the src folder")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(front_end_own cli/Terminal.cpp cli/TerminalUi.cpp cli/Signals.cpp cli/main.cpp app/main.cpp)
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
