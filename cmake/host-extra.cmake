# Fuzz targets, one per tests/fuzz/NAME.cpp, each a libFuzzer entry over a
# part of the product on the simulated MS-DOS.
#
# The host build (g++) replays each target's seed corpus and the inputs of
# earlier findings under ASan and UBSan, as the ctest entries
# fuzz_replay.NAME. The preset "fuzz" (clang, QZ_FUZZ=ON, build/fuzz)
# builds the libFuzzer binaries fuzz_NAME instead, which scripts/fuzz runs.
set(QZ_FUZZ_TARGETS cmdline config_scan text_mode config_update)
set(QZ_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
option(QZ_FUZZ "Build the libFuzzer binaries (needs clang) rather than the replays" OFF)

if(QZ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QZ_FUZZ needs clang++ (libFuzzer): use the preset fuzz")
  endif()
  # This configuration is only for fuzzing; the gtest suite is built by the
  # host preset.
  set_target_properties(qz_tests PROPERTIES EXCLUDE_FROM_ALL ON)
  # Coverage feedback from the product and the simulation; the fuzzer's
  # runtime and main() come in with the executables.
  target_compile_options(qz_product PRIVATE -fsanitize=fuzzer-no-link)
  foreach(name ${QZ_FUZZ_TARGETS})
    add_executable(fuzz_${name} ${QZ_FUZZ_DIR}/${name}.cpp)
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(fuzz_${name} PRIVATE qz_product)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
else()
  foreach(name ${QZ_FUZZ_TARGETS})
    add_executable(fuzz_replay_${name} ${QZ_FUZZ_DIR}/${name}.cpp
                   ${QZ_FUZZ_DIR}/replay_main.cpp)
    target_include_directories(fuzz_replay_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(fuzz_replay_${name} PRIVATE qz_product)
    add_test(NAME fuzz_replay.${name}
             COMMAND fuzz_replay_${name} ${QZ_FUZZ_DIR}/corpus/${name}
                     ${QZ_FUZZ_DIR}/regressions/${name})
  endforeach()
endif()

# The tools of scripts/bench.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/bench.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/bench.cmake)
endif()
