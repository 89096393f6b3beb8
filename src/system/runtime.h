// Process start and end, shared by both backends.
#ifndef QZ_SYSTEM_RUNTIME_H
#define QZ_SYSTEM_RUNTIME_H

#include <stdint.h>

// Called by the backend's startup: builds the argument list and calls
// program_main. Never returns. A C name: the MS-DOS startup calls it from
// assembly by that name.
extern "C" [[noreturn]] void rt_start();
// Flushes the console and ends the process with `status`.
[[noreturn]] void rt_exit(uint8_t status);
// The value of the environment variable `name` (exact letter case) into a
// field of `size` bytes, cut to size - 1 bytes when longer. Returns its full
// length, or -1 when it is not set.
int32_t rt_getenv(const char* name, char* field, int32_t size);

// 30h's OEM number, as the startup asked it: which kernel runs (FFh
// Microsoft's MS-DOS, FDh FreeDOS, EEh Enhanced DR-DOS).
uint8_t rt_dos_oem();

// 30h's BL, asked with AL=00h: the FreeDOS kernel's build (2Bh: 2043).
uint8_t rt_dos_build();

// The MS-DOS major version, as the startup asked it.
uint8_t rt_dos_major();

// Defined by the program.
[[noreturn]] void program_main(int32_t argc, char** argv);

#endif
