# Runs the layer check on a tree with known faults: it must fail, and name exactly the faults in EXPECT_FILE
# (one a line), no more and no fewer.
#   cmake -DCHECK=<check script> -DSOURCE_DIR=<tree> -DLAYERS=<layers file> -DEXPECT_FILE=<file> -P expect_failure.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DLAYERS=${LAYERS} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with faults:\n${output}")
endif()

string(REPLACE "\n" ";" lines "${output}")
set(found "")
foreach(line IN LISTS lines)
    if(line MATCHES " includes [\"<]| is in no layer| is in two layers")
        string(STRIP "${line}" line)
        list(APPEND found "${line}")
    endif()
endforeach()
file(STRINGS "${EXPECT_FILE}" expected)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n  " found_text "${found}")
    string(REPLACE ";" "\n  " expected_text "${expected}")
    message(FATAL_ERROR "the check failed, but named\n  ${found_text}\ninstead of\n  ${expected_text}\n"
                        "Its output:\n${output}")
endif()
message(STATUS "the check failed as it should:\n  ${found}")
