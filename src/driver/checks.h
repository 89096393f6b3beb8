// The driver beside the installer and the destination directory, checked by
// directory searches alone before anything is opened.
#ifndef QZ_DRIVER_CHECKS_H
#define QZ_DRIVER_CHECKS_H

#include "common/install_types.h"

// RC_OK, RC_NO_DRIVER or RC_BAD_DESTINATION. A destination that MS-DOS
// would read otherwise than it is written (not from a drive's root, a part
// longer than 8.3, a part ending in a dot, a wildcard, a slash, a character
// MS-DOS refuses) is refused like one that cannot be found: the copy would
// land elsewhere than the DEVICE line says, or onto the driver itself under
// another name.
ResultCode check_driver_paths(const char* source_path, const char* dest_path);

#endif
