// Byte-for-byte copy of one file to another through one work buffer.
#ifndef QZ_DRIVER_COPY_FILE_H
#define QZ_DRIVER_COPY_FILE_H

#include "install/result_codes.h"

// RC_OK, or RC_OPEN_SOURCE, RC_OPEN_TARGET, RC_NO_MEMORY, RC_DISK_FULL,
// RC_WRITE_FAILED, RC_READ_FAILED. A copy that fails once the target is open
// deletes the target: a cut-short driver is worse than none. A target that is
// the source itself is left as it stands and counts as copied.
ResultCode copy_file(const char* source, const char* target);

#endif
