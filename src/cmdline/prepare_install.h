// The driver's source path, the destination, the activation choice and the
// DEVICE line, from the command line and the user's answer.
#ifndef QZ_CMDLINE_PREPARE_INSTALL_H
#define QZ_CMDLINE_PREPARE_INSTALL_H

#include "common/install_types.h"

// Fills source_path, dest_path (PATH_SIZE each), device_line
// (DEVICE_LINE_SIZE) and activation. RC_OK, RC_MISSING_PARAMETER or
// RC_ABORTED; a program path or destination too long for its field gives
// RC_NO_DRIVER or RC_BAD_DESTINATION before anything is asked.
ResultCode prepare_install(int32_t argc, char** argv, char* source_path, char* dest_path,
                           char* device_line, int8_t* activation);

#endif
