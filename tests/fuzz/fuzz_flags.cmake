# Included by the top-level CMakeLists.txt before any library when
# TESSERA_FUZZ is on. The fuzz targets live in the sanitizer build and link
# its libraries: those carry the sanitizers already, and clang's coverage
# instrumentation is added to them here, so no third build of the code is
# needed. A test executable links no libFuzzer; the sanitizer runtime
# answers the coverage calls with its own empty ones.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TESSERA_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(NOT CMAKE_BUILD_TYPE STREQUAL "Check")
  message(FATAL_ERROR "TESSERA_FUZZ belongs to the sanitizer build: configure with -DCMAKE_BUILD_TYPE=Check")
endif()
# The files that turn the sanitizers off (the test cases) leave the lists
# unused, which clang would say of each.
add_compile_options(-fsanitize=fuzzer-no-link
                    -fsanitize-coverage-allowlist=${CMAKE_CURRENT_LIST_DIR}/coverage_allow.txt
                    -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/coverage_ignore.txt
                    -Wno-unused-command-line-argument)
