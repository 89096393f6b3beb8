# Tools of scripts/bench, built on demand only (not part of the test build):
# qz_call_counts counts the INT 21h calls of whole installs on the simulated
# MS-DOS.
if(NOT QZ_FUZZ)
  add_executable(qz_call_counts EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/bench/call_counts.cpp)
  target_include_directories(qz_call_counts PRIVATE ${CMAKE_SOURCE_DIR}/tests
                                                  ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(qz_call_counts PRIVATE qz_product)
endif()
