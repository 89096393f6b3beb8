// Raw MS-DOS services. One declaration per service; the dos/ backend reaches
// them through INT 21h, the sim/ backend through an in-memory MS-DOS. Each
// target links exactly one backend. Only system/ and the backends include
// this header: the install's own code goes through the portable layers
// (files.h, directory.h, console.h, ...).
//
// Results follow MS-DOS: a call that MS-DOS fails with the carry flag set
// returns -1 and leaves the MS-DOS error code in sys_last_error(), where a
// call that succeeds does not change it. Counts and handles are 16-bit
// values carried in an int32_t so that -1 stays apart from a count of 65535.
#ifndef QZ_SYSTEM_SERVICES_H
#define QZ_SYSTEM_SERVICES_H

#include <stdint.h>

#include "system/dos_codes.h"

enum : int32_t {
  DOS_STDIN = 0,
  DOS_STDOUT = 1,
};

// Size of the buffer 47h fills (a path of up to 63 characters).
enum { DOS_CURDIR_SIZE = 64 };
// Size of the buffer 60h fills.
enum { DOS_TRUENAME_SIZE = 128 };

uint16_t sys_last_error();

// 30h, asked once by the startup: the major version number, and the OEM
// number (BH), which tells kernels apart.
uint8_t sys_dos_major();
uint8_t sys_dos_oem();
// 30h asked again with AL=00h: BL. The FreeDOS kernel (OEM FDh) answers its
// build's last two digits there (2Bh for 2043), under any VERSION= setting.
uint8_t sys_dos_build();

// 3Ch: create or truncate, giving the entry `attributes` (CX); the new
// handle, open for reading and writing whatever the attributes say.
int32_t sys_create(const char* path, uint8_t attributes);
// 3Dh: open with one of the DOS_OPEN_* codes; the new handle.
int32_t sys_open(const char* path, uint8_t access);
// 3Eh
int32_t sys_close(int32_t handle);
// 3Fh: count delivered (0 at end of file).
int32_t sys_read(int32_t handle, void* buffer, uint16_t count);
// 40h: count stored; a count of 0 truncates or extends the file at the
// file position.
int32_t sys_write(int32_t handle, const void* buffer, uint16_t count);
// 42h: the new position from the start of the file.
int32_t sys_seek(int32_t handle, int32_t offset, uint8_t origin);
// 41h
int32_t sys_delete(const char* path);
// 43h/00h: the attributes of the entry `path` names.
int32_t sys_get_attributes(const char* path);
// 56h: renames the file `from` to `to`, on the same drive; refused where `to`
// exists. Hidden, system and read-only files are renamed with their bits.
int32_t sys_rename(const char* from, const char* to);
// 0Dh: writes every buffer MS-DOS holds changed (data, FAT and directory
// sectors) to its disk. It cannot fail.
void sys_disk_reset();
// 4Eh: 0 when at least one entry matches. The entry MS-DOS writes into the
// DTA is not read.
int32_t sys_find_first(const char* pattern, uint8_t attributes);
// 19h: 0 for A.
int32_t sys_current_drive();
// 47h: the current directory of a drive (0 = current, 1 = A), without drive
// and leading backslash, into a buffer of DOS_CURDIR_SIZE bytes.
int32_t sys_current_dir(uint8_t drive, char* buffer);
// 60h: the canonical name of a path into a buffer of DOS_TRUENAME_SIZE
// bytes. MS-DOS 2 has no such service and fails with DOSERR_INVALID_FUNCTION.
int32_t sys_truename(const char* path, char* buffer);
// Size of the path field of a drive's current directory structure.
enum { DOS_DRIVE_ENTRY_PATH_SIZE = 67 };
// The kernel's current directory structure of `drive` (0 = A), reached
// through 52h's list of lists (from 3.1 on; entries of 51h bytes under 3.x,
// 58h from 4.0): its flags word, with its path field copied into a buffer
// of DOS_DRIVE_ENTRY_PATH_SIZE bytes. Fails with DOSERR_INVALID_FUNCTION
// before 3.1 and with DOSERR_INVALID_DRIVE for a drive past LASTDRIVE.
int32_t sys_drive_entry(uint8_t drive, char* path);
// 44h/00h: the device information word.
int32_t sys_device_info(int32_t handle);
// 44h/06h: 0xFF while input is ready or remains, 0x00 at its end.
int32_t sys_input_status(int32_t handle);
// 01h: one character from standard input, echoed by MS-DOS.
uint8_t sys_key_echo();

// The process's startup data, copied into a field of `size` bytes; each
// returns the full length of the string, or -1 when there is none. At most
// size - 1 bytes and a terminator are stored.
// The command tail (PSP 80h) without its length byte and carriage return.
int32_t sys_command_tail(char* out, int32_t size);
// The program path behind the environment (MS-DOS 3 and later only).
int32_t sys_program_path(char* out, int32_t size);
// The environment's string number `index` (from 0), as NAME=value.
int32_t sys_env_string(int32_t index, char* out, int32_t size);

// Memory for work buffers, inside the program's data segment.
// Largest block that can be had in one piece.
uint16_t sys_mem_avail();
// A block of `size` bytes (not cleared), or a null pointer.
void* sys_mem_alloc(uint16_t size);
void sys_mem_release(void* block);

// 4Ch
[[noreturn]] void sys_exit(uint8_t status);

#endif
