// What the startup (int21.S) leaves behind for the rest of the MS-DOS
// backend, and the layout symbols of the linker script (qzsetup.ld). Offsets
// are in the data segment, where DS, ES and SS all point once the startup is
// done. Included by int21.S too: macros only outside the C++ part.
#ifndef QZ_SYSTEM_DOS_STARTUP_DATA_H
#define QZ_SYSTEM_DOS_STARTUP_DATA_H

// The PSP's tail area, 80h to FFh: length byte, text, carriage return.
#define DOS_TAIL_COPY_SIZE 128
// DOSERR_INVALID_FUNCTION, for the assembly text (checked in process.cpp).
#define DOS_ERROR_INVALID_FUNCTION 1
// DOSERR_INVALID_DRIVE likewise.
#define DOS_ERROR_INVALID_DRIVE 0x0F
// 52h's list of lists: the current directory structures' address and their
// number (LASTDRIVE), from 3.1 on; an entry's size under 3.x and from 4.0;
// the size of its path field (checked in process.cpp).
#define DOS_LOL_CDS 0x16
#define DOS_LOL_LASTDRIVE 0x21
#define DOS_CDS_SIZE_3 0x51
#define DOS_CDS_SIZE_4 0x58
#define DOS_CDS_PATH_SIZE 67
// The measuring build (QZ_STACK_REPORT) fills the stack reserve with this.
#define DOS_STACK_PAINT 0xA5

#ifndef __ASSEMBLER__
#include <stdint.h>

extern "C" {
// First byte behind .bss.
extern char dos_heap_start[];
// First byte of the stack reserve: the heap ends here.
extern uint16_t dos_heap_end;
// The reserve's size (an absolute symbol: its address is the value).
extern char dos_stack_reserve[];
// The startup's 30h: the major version in the low byte, the OEM number in
// the high byte.
extern uint16_t dos_version;
// PSP:2Ch; 0 when the program was given no environment.
extern uint16_t dos_env_segment;
extern uint8_t dos_tail_copy[DOS_TAIL_COPY_SIZE];
}
#endif

#endif
