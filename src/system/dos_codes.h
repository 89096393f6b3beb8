// The numbers MS-DOS speaks in, shared by the raw services and the portable
// layers above them: error codes, open access codes, seek origins, directory
// entry attributes and device information bits.
#ifndef QZ_SYSTEM_DOS_CODES_H
#define QZ_SYSTEM_DOS_CODES_H

#include <stdint.h>

// MS-DOS error codes the system relies on.
enum : uint16_t {
  DOSERR_NONE = 0x00,
  DOSERR_INVALID_FUNCTION = 0x01,
  DOSERR_FILE_NOT_FOUND = 0x02,
  DOSERR_PATH_NOT_FOUND = 0x03,
  DOSERR_TOO_MANY_OPEN = 0x04,
  DOSERR_ACCESS_DENIED = 0x05,
  DOSERR_INVALID_HANDLE = 0x06,
  DOSERR_NO_MEMORY = 0x08,
  DOSERR_INVALID_DRIVE = 0x0F,
  DOSERR_NO_MORE_FILES = 0x12,
  DOSERR_WRITE_PROTECT = 0x13,
  DOSERR_DRIVE_NOT_READY = 0x15,
  DOSERR_GENERAL_FAILURE = 0x1F,
  // MS-DOS reports a full disk as a write that stores fewer bytes than asked;
  // the file layer turns a write that stores nothing into this error.
  DOSERR_DISK_FULL = 0x27,
};

// Open access codes for 3Dh (AL), compatibility sharing mode.
enum : uint8_t {
  DOS_OPEN_READ = 0x00,
  DOS_OPEN_WRITE = 0x01,
  DOS_OPEN_READ_WRITE = 0x02,
};

// Seek origins for 42h (AL).
enum : uint8_t {
  DOS_SEEK_SET = 0,
  DOS_SEEK_CUR = 1,
  DOS_SEEK_END = 2,
};

// Directory entry attributes.
enum : uint8_t {
  DOS_ATTR_NORMAL = 0x00,
  DOS_ATTR_READ_ONLY = 0x01,
  DOS_ATTR_HIDDEN = 0x02,
  DOS_ATTR_SYSTEM = 0x04,
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,
};

// Device information word of 44h/00h.
enum : uint16_t {
  DOS_DEVINFO_NUL = 0x0004,
  DOS_DEVINFO_IS_DEVICE = 0x0080,
};

#endif
