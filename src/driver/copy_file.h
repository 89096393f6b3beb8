// Byte-for-byte copy of one file to another through one work buffer.
#ifndef QZ_DRIVER_COPY_FILE_H
#define QZ_DRIVER_COPY_FILE_H

#include "common/install_types.h"

// RC_OK, or RC_OPEN_SOURCE, RC_OPEN_TARGET, RC_NO_MEMORY, RC_DISK_FULL,
// RC_WRITE_FAILED, RC_READ_FAILED. The target is opened (and emptied) only
// after the buffer is taken and the first read has succeeded, so a failure
// before that leaves an old target as it was. A copy that fails once the
// target is open deletes the target: a cut-short driver is worse than none.
// A target that is the source itself is left as it stands and counts as
// copied; one that cannot be told apart from the source is RC_OPEN_TARGET.
ResultCode copy_file(const char* source, const char* target);

#endif
