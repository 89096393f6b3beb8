# Host build: product code on the simulated MS-DOS, under ASan and UBSan.
enable_testing()
find_package(GTest REQUIRED)

set(QZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

file(GLOB QZ_SIM_SOURCES CONFIGURE_DEPENDS src/system/sim/*.cpp)
add_library(qz_product STATIC ${QZ_PRODUCT_SOURCES} ${QZ_SIM_SOURCES})
target_include_directories(qz_product PUBLIC src)
target_compile_options(qz_product PUBLIC ${QZ_WARNINGS} ${QZ_SANITIZE})
target_compile_options(qz_product PRIVATE ${QZ_PRODUCT_WARNINGS})
target_link_options(qz_product PUBLIC ${QZ_SANITIZE})

file(GLOB QZ_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(qz_tests ${QZ_TEST_SOURCES})
target_include_directories(qz_tests PRIVATE tests tests/support)
target_link_libraries(qz_tests PRIVATE qz_product GTest::gtest GTest::gtest_main)
# The fixtures made from sources of the tree (the probe driver, the
# release's sample), which the scenario tables name; the harness in tests/dos
# reads them from here.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QZ_BUILT_FIXTURES ${CMAKE_BINARY_DIR}/fixtures)
add_custom_command(OUTPUT ${QZ_BUILT_FIXTURES}/probe-driver.bin
                          ${QZ_BUILT_FIXTURES}/release-sample-driver.bin
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/dos/fixtures.py ${QZ_BUILT_FIXTURES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/dos/fixtures.py ${CMAKE_SOURCE_DIR}/tests/dos/probe-driver.s
          ${CMAKE_SOURCE_DIR}/packaging/sample-driver.s
  COMMENT "Assembling the built fixtures")
add_custom_target(qz_fixtures ALL DEPENDS ${QZ_BUILT_FIXTURES}/probe-driver.bin
                                          ${QZ_BUILT_FIXTURES}/release-sample-driver.bin)
# One machine of a scenario row on the simulation, for the sim runner
# (tests/dos/runners/sim.py): the product and the simulation with the
# sanitizers of qz_tests.
add_executable(qz_sim_row tests/dos/runners/sim_row.cpp)
target_include_directories(qz_sim_row PRIVATE tests/support)
target_link_libraries(qz_sim_row PRIVATE qz_product)
add_test(NAME tables_reader
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/dos/test_tables.py)
include(GoogleTest)
gtest_discover_tests(qz_tests WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})

if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/host-extra.cmake)
  include(cmake/host-extra.cmake)
endif()

# The install's own code reaches MS-DOS through system/'s portable layers
# only; the second entry shows that the check does catch an include.
add_test(NAME code_shape.services_sealed
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-sealed-services.cmake)
add_test(NAME code_shape.services_sealed_catches
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/tests/checks/raw-include
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-sealed-services.cmake)
set_tests_properties(code_shape.services_sealed_catches PROPERTIES WILL_FAIL TRUE)

# Habits checked on every test run: the repository's .clang-format over the
# C++ of src/ and tests/, and .clang-tidy over the product's sources with
# this build's compile_commands.json.
find_program(QZ_CLANG_FORMAT clang-format REQUIRED)
find_program(QZ_CLANG_TIDY clang-tidy REQUIRED)
add_test(NAME code_shape.clang_format
         COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${QZ_CLANG_FORMAT} -DROOT=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-format.cmake)
add_test(NAME code_shape.clang_tidy
         COMMAND ${QZ_CLANG_TIDY} -p ${CMAKE_BINARY_DIR} --quiet ${QZ_PRODUCT_SOURCES})
# The same for the scripts: shellcheck on the shell, pyflakes on the Python.
find_program(QZ_SHELLCHECK shellcheck REQUIRED)
find_program(QZ_PYFLAKES NAMES pyflakes3 pyflakes REQUIRED)
add_test(NAME code_shape.shellcheck
         COMMAND ${CMAKE_COMMAND} -DKIND=shell -DTOOL=${QZ_SHELLCHECK} -DROOT=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-scripts.cmake)
add_test(NAME code_shape.pyflakes
         COMMAND ${CMAKE_COMMAND} -DKIND=python -DTOOL=${QZ_PYFLAKES} -DROOT=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-scripts.cmake)
foreach(kind shell python)
  set(tool ${QZ_SHELLCHECK})
  if(kind STREQUAL "python")
    set(tool ${QZ_PYFLAKES})
  endif()
  add_test(NAME code_shape.${kind}_check_catches
           COMMAND ${CMAKE_COMMAND} -DKIND=${kind} -DTOOL=${tool}
                   -DROOT=${CMAKE_SOURCE_DIR}/tests/checks/bad-scripts
                   -P ${CMAKE_SOURCE_DIR}/cmake/check-scripts.cmake)
  set_tests_properties(code_shape.${kind}_check_catches PROPERTIES WILL_FAIL TRUE)
endforeach()
