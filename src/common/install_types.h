// The types and limits that the install steps and the run sequence share:
// result codes, activation values, path sizes and the fixed names.
#ifndef QZ_COMMON_INSTALL_TYPES_H
#define QZ_COMMON_INSTALL_TYPES_H

#include <stdint.h>

typedef int16_t ResultCode;

constexpr ResultCode RC_OK = 0;
constexpr ResultCode RC_OPEN_SOURCE = 1;
constexpr ResultCode RC_OPEN_TARGET = 2;
constexpr ResultCode RC_NO_MEMORY = 3;
constexpr ResultCode RC_DISK_FULL = 4;
constexpr ResultCode RC_WRITE_FAILED = 5;
constexpr ResultCode RC_READ_FAILED = 6;
constexpr ResultCode RC_NO_DRIVER = 7;
constexpr ResultCode RC_ABORTED = 8;
constexpr ResultCode RC_BAD_DESTINATION = 9;
constexpr ResultCode RC_CONFIG_FAILED = 10;
constexpr ResultCode RC_MISSING_PARAMETER = 11;
// One past the highest code: a new code takes this value and moves it up.
constexpr ResultCode RC_CODE_COUNT = 12;

// Only bit 0 is looked at: set means the "/B" switch is wanted.
constexpr int8_t ACTIVATION_UNSET = 0;
constexpr int8_t ACTIVATION_ON = 1;
constexpr int8_t ACTIVATION_OFF = 2;

enum {
  PATH_SIZE = 100,
  DEVICE_LINE_SIZE = 132,
};

#define DRIVER_FILE_NAME "QZDEVICE.SYS"
#define BACKUP_EXTENSION "QZ5"

#endif
