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
enum : int32_t { DIR_SAME_UNKNOWN = -1, DIR_OTHER_FILE = 0, DIR_SAME_FILE = 1 };
// Whether two paths name the same file as MS-DOS would open it: at once
// DIR_OTHER_FILE when their last parts, folded to 8.3, cannot be one name;
// else compared as canonical names folded to 8.3 (60h where MS-DOS has it,
// else made absolute from the current directory): DIR_SAME_FILE,
// DIR_OTHER_FILE, or
// DIR_SAME_UNKNOWN when a name could not be made canonical, or when names
// made without 60h differ only where a byte of 80h or more stands, which
// MS-DOS may fold by its country's table onto the other name's byte.
int32_t dir_same_file(const char* a, const char* b);

#endif
