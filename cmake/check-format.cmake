# cmake -DCLANG_FORMAT=PATH -DROOT=DIR -P check-format.cmake: fails when a
# C++ file under DIR/src or DIR/tests differs from what clang-format makes of
# it with the repository's .clang-format. The files are looked up at each
# run, so a new one is checked without a new configure.
file(GLOB_RECURSE sources "${ROOT}/src/*.cpp" "${ROOT}/src/*.h" "${ROOT}/tests/*.cpp"
     "${ROOT}/tests/*.h")
execute_process(COMMAND "${CLANG_FORMAT}" --style=file --dry-run --Werror ${sources}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format: the files above are not formatted "
                      "(clang-format -i FILE formats one)")
endif()
