// What the running kernel reads at boot, by 30h's OEM number: its own
// start-up file, the line forms of a driver's line, where its reading of
// the file stops and the longest driver path it starts.
#ifndef QZ_COMMON_KERNEL_RULES_H
#define QZ_COMMON_KERNEL_RULES_H

#include <stdint.h>

#include "common/install_types.h"

enum : uint8_t {
  DOS_OEM_FREEDOS = 0xFD,
  DOS_OEM_EDRDOS = 0xEE,
};

// What may stand between a line's leading blanks and its keyword.
enum : uint8_t {
  PREFIX_NONE = 0,
  // FreeDOS: "!" (started without asking), "?" (asked at boot) or digits and
  // "?" (only under those menu choices).
  PREFIX_FREEDOS_MENU = 1,
  // Enhanced DR-DOS: "?" (asked at boot), optionally followed by a quoted
  // question text ("?"Load it"DEVICE=" prints Load it and starts the driver
  // on Y), blanks on either side of each.
  PREFIX_EDR_ASK = 2,
};

enum : uint8_t {
  // A DEVICE line names at most what a path field holds.
  DRIVER_PATH_FIELD_MAX = PATH_SIZE - 1,
  // Enhanced DR-DOS 20250427 copies a DEVICE line's file name into an
  // 80-byte field: a driver path (drive through QZDEVICE.SYS) of 79
  // characters starts, with or without " /B" behind it, and one of 80 or
  // more gives "Bad or missing file" with the name cut at 80 (measured on
  // C:, for paths of 62 to 99 characters, with one-, three- and eight-letter
  // directory names).
  EDR_DRIVER_PATH_MAX = 79,
  // FreeDOS 2043 reads at most three CHAIN= files one inside the other
  // below its start-up file: a fourth CHAIN is an error line (measured with
  // five files each chaining to the next, and with a file chaining to
  // itself, whose drivers then start 4 times).
  FREEDOS_CHAIN_DEPTH = 3,
};

struct KernelRules {
  uint8_t oem;
  // Read in place of CONFIG.SYS on the boot drive when it is there as a file
  // (any attributes, even empty); nullptr: CONFIG.SYS alone.
  const char* own_config;
  uint8_t prefixes;
  // HIDEVICE starts a driver as DEVICE does.
  bool hidevice;
  // EXIT, CHAIN=, GOTO and the like end or redirect the kernel's reading:
  // a line appended behind one may never be read.
  bool reading_stops;
  uint8_t driver_path_max;
  // The lowest build (30h's BL with AL=00h) these rules are for; 0: any.
  uint8_t min_build;
  // A CHAIN= line naming a file that is there makes the kernel read that
  // file and then come back to the line after the CHAIN: a driver's line
  // there starts as well as one in this file.
  bool chain_returns;
};

// The rules of the kernel with this OEM number and build; any number
// without rules of its own is read as MS-DOS.
const KernelRules* kernel_rules_for(uint8_t oem, uint8_t build = 0);
// The running kernel's.
const KernelRules* kernel_rules();

#endif
