// The driver beside the installer and the destination directory, checked by
// directory searches alone before anything is opened.
#ifndef QZ_DRIVER_CHECKS_H
#define QZ_DRIVER_CHECKS_H

#include "install/result_codes.h"

// RC_OK, RC_NO_DRIVER or RC_BAD_DESTINATION.
ResultCode check_driver_paths(const char* source_path, const char* dest_path);

#endif
