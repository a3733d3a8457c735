# Instrumented builds: every target with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# libFuzzer targets (which carry the same sanitizers).
option(QUILLOCK_SANITIZE "Build every target with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUILLOCK_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

# An undefined-behaviour report must fail the test that triggers it, not scroll past.
set(QUILLOCK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(QUILLOCK_SANITIZE)
    add_compile_options(${QUILLOCK_SANITIZER_FLAGS})
    add_link_options(${QUILLOCK_SANITIZER_FLAGS})
endif()

if(QUILLOCK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QUILLOCK_FUZZ needs clang (configure with CXX=clang++)")
    endif()
    # Coverage feedback for the code under test; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link ${QUILLOCK_SANITIZER_FLAGS}
        -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/../fuzz/coverage-ignore.txt)
    add_link_options(${QUILLOCK_SANITIZER_FLAGS})
    # The core's targets are defined later; their names resolve when the build is generated.
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()
