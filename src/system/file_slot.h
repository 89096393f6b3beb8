// A file handle holder that is either open or -1.
#ifndef QZ_SYSTEM_FILE_SLOT_H
#define QZ_SYSTEM_FILE_SLOT_H

#include <stdint.h>

typedef int16_t FileSlot;

constexpr FileSlot SLOT_EMPTY = -1;

// Closes what the slot holds, then opens `path` in a file mode of files.h
// (read and write access). 0 when the file is open, -1 otherwise.
int32_t open_slot(FileSlot* slot, const char* path, uint8_t mode);
// Closes what the slot holds, then creates `path` to replace `old`
// (file_create_new). 0 when the file is open, -1 otherwise.
int32_t create_new_slot(FileSlot* slot, const char* path, const char* old, uint8_t mode);
// Empties the existing file `path` open in the slot (file_empty); the slot
// then holds the handle to go on with, or is empty when that failed.
int32_t empty_slot(FileSlot* slot, const char* path);
// Closes the file in the slot, if any, and empties the slot.
void close_slot(FileSlot* slot);

#endif
