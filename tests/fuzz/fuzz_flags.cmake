# Included by the top-level CMakeLists.txt before any library when
# TESSERA_FUZZ is on: every library is compiled with clang's coverage and
# sanitizer instrumentation, so the fuzz targets can link them.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TESSERA_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_compile_options(-gline-tables-only -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
                    -fno-sanitize-recover=undefined
                    -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/coverage_ignore.txt)
add_link_options(-fsanitize=address,undefined)
