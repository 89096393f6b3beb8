// Byte-for-byte copy of one file to another through one work buffer.
#ifndef QZ_DRIVER_COPY_FILE_H
#define QZ_DRIVER_COPY_FILE_H

#include "common/install_types.h"

// RC_OK, or RC_OPEN_SOURCE, RC_OPEN_TARGET, RC_NO_MEMORY, RC_DISK_FULL,
// RC_WRITE_FAILED, RC_READ_FAILED. A target that already holds the source's
// bytes (the source itself under another name, an earlier copy) is left
// unwritten and counts as copied. Otherwise the copy is written whole into a
// new file beside the target (its name with NEW_FILE_EXTENSION), which then
// takes the target's place (file_replace): at any moment the target is the
// old file, the new one, or, only between the two, absent. A failure before
// the old target is deleted removes the new file and leaves the old target
// as it was; a read-only target is refused (RC_OPEN_TARGET) before anything
// is written, as is a leftover new file that cannot be removed.
ResultCode copy_file(const char* source, const char* target);

// The source copied byte for byte into the new file `new_path`, made anew
// (a leftover deleted first) with the source's hidden and system bits, and
// closed: the start of an edit that will replace the source whole. A
// failure removes the new file.
ResultCode copy_to_new(const char* source, const char* new_path);

// The same copy written straight into `target`, for a file that is not the
// only copy of anything (the backup of CONFIG.SYS, a new file's first
// contents): created, or emptied once its bytes show it is not the source.
// The buffer is taken and the source read before the target is opened, so
// a failure before that leaves an old target as it was; a failure once it
// is open deletes it.
ResultCode copy_in_place(const char* source, const char* target);

// `path` with its extension (behind the last dot of its last part) replaced
// by `extension`, into a field of PATH_SIZE bytes: false where it has no
// extension or the result does not fit.
bool path_with_extension(const char* path, const char* extension, char* field);

#endif
