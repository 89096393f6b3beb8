// Directory services composed from the raw calls.
#ifndef QZ_SYSTEM_DIRECTORY_H
#define QZ_SYSTEM_DIRECTORY_H

#include <stdint.h>

#include "system/dos_codes.h"

// The current drive's directory as "C:\PATH" ("C:\" at a root) into a field
// of `size` bytes. Returns 0, or -1 when it and its terminator do not fit;
// then nothing is stored.
int32_t dir_current(char* field, int32_t size);
// Whether at least one entry matches `pattern` under the attribute mask
// (0: normal and read-only files; 10h: directories too).
bool dir_find_first(const char* pattern, uint8_t attributes);
// Whether the names alone show that two paths are one file as MS-DOS would
// open it: their canonical names, folded to 8.3 (60h where MS-DOS has it,
// else made absolute from the current directory), are equal. False says
// only that the names cannot tell: at once, without a call, when their last
// parts cannot be one name; and also for one file that a redirector names
// otherwise from another drive, or under a fold of bytes of 80h or more that
// this program does not know.
bool dir_same_file(const char* a, const char* b);
// Whether the rooted path `path` ("C:\\DJOIN\\DRIVERS\\X.SYS") runs through the
// directory that a drive is joined into (JOIN), as the kernel's current
// directory structures say it, whatever 60h names the path: JOIN is not
// made before the boot reads CONFIG.SYS, so nothing reaches the file there
// by that path. False where the kernel keeps no such structures (before
// 3.1) or past its LASTDRIVE: DOSBox 0.74 gives a LASTDRIVE of 1 and one
// entry, its mounted C:'s root with flags 0 (measured), so nothing there.
bool dir_through_join(const char* path);
// Size of a field that holds any canonical name MS-DOS gives.
enum { DIR_TRUE_NAME_FIELD = 128 };
// 60h's canonical name of `path` into a field of DIR_TRUE_NAME_FIELD bytes:
// 0, or -1 when MS-DOS has no 60h (MS-DOS 2) or fails it.
int32_t dir_true_name(const char* path, char* field);

#endif
