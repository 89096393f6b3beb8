# MS-DOS build: real-mode MZ executables from g++ -m16, freestanding, linked by
# GNU ld with our own script (src/system/dos/qzsetup.ld), which writes the MZ
# header and emits a flat binary. No hosted library and no libgcc.
enable_language(ASM)

set(QZ_DOS_DIR ${CMAKE_SOURCE_DIR}/src/system/dos)
set(QZ_DOS_LINKER_SCRIPT ${QZ_DOS_DIR}/qzsetup.ld)

# -m16 code needs a 386, and nothing later: bswap and cmov hang a 386.
# Debian's PIE default would make GOT code that cannot be linked.
# int21.S takes the services' arguments in registers as -mregparm=3 passes
# them; link-time optimisation runs over the whole program (the EXE is about
# a tenth smaller with each of the two). -Oz keeps the frame pointer on this
# target; without it the EXE is another 5% smaller.
set(QZ_DOS_TARGET_OPTIONS -m16 -march=i386 -mregparm=3 -mpreferred-stack-boundary=2)
set(QZ_DOS_CXX_OPTIONS
  ${QZ_DOS_TARGET_OPTIONS} -Oz -fomit-frame-pointer -flto -flto-partition=one
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections -malign-data=abi
  ${QZ_WARNINGS} ${QZ_PRODUCT_WARNINGS})
set(QZ_DOS_LINK_OPTIONS
  ${QZ_DOS_CXX_OPTIONS} -nostdlib -static -no-pie
  -T ${QZ_DOS_LINKER_SCRIPT}
  -Wl,--nmagic,--no-check-sections,--gc-sections,--orphan-handling=error,--build-id=none)

file(GLOB QZ_DOS_BACKEND_SOURCES CONFIGURE_DEPENDS ${QZ_DOS_DIR}/*.cpp ${QZ_DOS_DIR}/*.S)

function(qz_dos_compile_options target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${QZ_DOS_CXX_OPTIONS}>
    $<$<COMPILE_LANGUAGE:ASM>:${QZ_DOS_TARGET_OPTIONS} ${QZ_WARNINGS}>)
endfunction()

add_library(qz_dos_backend OBJECT ${QZ_DOS_BACKEND_SOURCES})
qz_dos_compile_options(qz_dos_backend)
# The same backend with the stack measurement of QZSTACK.EXE.
add_library(qz_dos_backend_stack OBJECT EXCLUDE_FROM_ALL ${QZ_DOS_BACKEND_SOURCES})
qz_dos_compile_options(qz_dos_backend_stack)
target_compile_definitions(qz_dos_backend_stack PRIVATE QZ_STACK_REPORT)

# NAME.EXE and its linker map NAME.map in the build directory, from the
# sources and the objects of a backend.
function(qz_dos_executable target name backend)
  add_executable(${target} ${ARGN} $<TARGET_OBJECTS:${backend}>)
  qz_dos_compile_options(${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} SUFFIX ".EXE"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    LINK_DEPENDS ${QZ_DOS_LINKER_SCRIPT})
  target_link_options(${target} PRIVATE ${QZ_DOS_LINK_OPTIONS}
    -Wl,-Map=${CMAKE_BINARY_DIR}/${name}.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_BINARY_DIR}/${name}.map
            -P ${CMAKE_SOURCE_DIR}/cmake/check-null-guard.cmake
    VERBATIM)
endfunction()

qz_dos_executable(qzsetup QZSETUP qz_dos_backend ${QZ_PRODUCT_SOURCES})
# Measuring tools of scripts/bench-size, kept with the benchmark in
# tests/bench/. MEMPROBE: the backend alone, with a probe of what MS-DOS
# answers (see its source); the backend's command tail uses the text copy.
set(QZ_BENCH_DIR ${CMAKE_SOURCE_DIR}/tests/bench)
qz_dos_executable(memprobe MEMPROBE qz_dos_backend ${QZ_BENCH_DIR}/memprobe.cpp
  ${CMAKE_SOURCE_DIR}/src/system/text.cpp)
# QZSETUP that reports its deepest stack use at the end.
qz_dos_executable(qzstack QZSTACK qz_dos_backend_stack
  ${QZ_PRODUCT_SOURCES} ${QZ_BENCH_DIR}/stack_report.cpp)
set_target_properties(qzstack PROPERTIES EXCLUDE_FROM_ALL ON)
