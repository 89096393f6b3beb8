// Result codes of the install steps and the shared constants of the install.
#ifndef QZ_INSTALL_RESULT_CODES_H
#define QZ_INSTALL_RESULT_CODES_H

#include <stdint.h>

typedef int16_t ResultCode;

enum : ResultCode {
  RC_OK = 0,
  RC_OPEN_SOURCE = 1,
  RC_OPEN_TARGET = 2,
  RC_NO_MEMORY = 3,
  RC_DISK_FULL = 4,
  RC_WRITE_FAILED = 5,
  RC_READ_FAILED = 6,
  RC_NO_DRIVER = 7,
  RC_ABORTED = 8,
  RC_BAD_DESTINATION = 9,
  RC_CONFIG_FAILED = 10,
  RC_MISSING_PARAMETER = 11,
};

// Only bit 0 is looked at: set means the "/B" switch is wanted.
enum : int8_t {
  ACTIVATION_UNSET = 0,
  ACTIVATION_ON = 1,
  ACTIVATION_OFF = 2,
};

enum {
  PATH_SIZE = 100,
  DEVICE_LINE_SIZE = 132,
};

#define DRIVER_FILE_NAME "QZDEVICE.SYS"
#define BACKUP_EXTENSION "QZ5"

#endif
