// Which CONFIG.SYS the driver is registered in.
#ifndef QZ_CONFIG_LOCATE_CONFIG_H
#define QZ_CONFIG_LOCATE_CONFIG_H

#include "common/install_types.h"

// The root CONFIG.SYS of the destination drive, else of the command
// interpreter's drive, else of a drive the user names (who may have it
// created). Under a kernel with a start-up file of its own (FDCONFIG.SYS,
// DCONFIG.SYS) a drive's file of that name, where there is one, stands in
// for its CONFIG.SYS. Fills config_path (PATH_SIZE); RC_OK or
// RC_ABORTED.
ResultCode locate_config_sys(const char* dest_path, char* config_path);

#endif
