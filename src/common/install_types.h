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

// The activation choice: not decided yet, the "/B" switch wanted, or not.
// Its values are 0, 1 and 2: ON alone has bit 0 set, so a choice compared
// with ON is the same as a look at bit 0.
enum class Activation : int8_t { UNSET = 0, ON = 1, OFF = 2 };

enum {
  PATH_SIZE = 100,
  DEVICE_LINE_SIZE = 132,
};

#define DRIVER_FILE_NAME "QZDEVICE.SYS"
#define BACKUP_EXTENSION "QZ5"
// A replacement's new contents, written whole beside the file before they
// take its place; a start-up file found missing beside one is put back from
// it, since the old file is deleted only once the new one is on the disk.
#define NEW_FILE_EXTENSION "QZN"
// A CONFIG.SYS made where there was none, written whole before it is renamed
// into place. Never put back: it may have been cut short.
#define MADE_FILE_EXTENSION "QZC"

#endif
