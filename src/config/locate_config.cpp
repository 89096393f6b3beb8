// locate_config_sys: the start-up file on the destination's drive, the
// command interpreter's, or one the user names or has created.
#include "config/locate_config.h"

#include "common/kernel_rules.h"
#include "driver/copy_file.h"
#include "system/console.h"
#include "system/directory.h"
#include "system/files.h"
#include "system/runtime.h"
#include "system/text.h"

namespace {

enum : int32_t { KEY_ESCAPE = 27 };

enum class Found { NO, YES, FAILED };

const uint8_t ANY_ENTRY = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

// A drive's start-up file `name`. Where no entry of that name is there but
// the new file of a replacement is, a run was cut between the old file's
// delete and the rename: the new file, whole on the disk before the delete,
// is put in its place first (FAILED where that fails: a file made anew there
// would leave the user's own in the new file unread).
Found found_as(char drive, const char* name, uint8_t attributes, char* config_path) {
  txt_format(config_path, PATH_SIZE, "%c:\\%s", drive, name);
  if (dir_find_first(config_path, attributes)) return Found::YES;
  char new_path[PATH_SIZE];
  if (dir_find_first(config_path, ANY_ENTRY) ||
      !path_with_extension(config_path, NEW_FILE_EXTENSION, new_path) ||
      !dir_find_first(new_path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM))
    return Found::NO;
  return file_replace(new_path, config_path) == 0 ? Found::YES : Found::FAILED;
}

// A drive's start-up file. FreeDOS's kernel reads FDCONFIG.SYS, and
// Enhanced DR-DOS's DCONFIG.SYS, where it is and then ignores CONFIG.SYS,
// so there it comes first, searched as the kernel opens it: a file whatever
// its hidden, system or read-only bits, even empty, never a directory (the
// kernel then reads the CONFIG.SYS beside it). When neither is found,
// config_path is left naming CONFIG.SYS, the file to create.
Found found(char drive, uint8_t attributes, char* config_path) {
  const char* own = kernel_rules()->own_config;
  if (own != nullptr) {
    Found own_found =
        found_as(drive, own, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, config_path);
    if (own_found != Found::NO) return own_found;
  }
  return found_as(drive, "CONFIG.SYS", attributes, config_path);
}

// A found file is the step's answer, as is a failure to put one back.
bool settled(Found result, ResultCode* code) {
  if (result == Found::NO) return false;
  *code = result == Found::YES ? RC_OK : RC_CONFIG_FAILED;
  return true;
}

}  // namespace

ResultCode locate_config_sys(const char* dest_path, char* config_path) {
  ResultCode code = RC_OK;
  if (settled(found(dest_path[0], 0, config_path), &code)) return code;

  // Only the first character of COMSPEC is needed: it names the drive.
  char comspec[2];
  if (rt_getenv("COMSPEC", comspec, sizeof comspec) > 0 && comspec[0] != dest_path[0] &&
      settled(found(comspec[0], 0, config_path), &code))
    return code;

  for (;;) {
    int32_t drive = con_ask("\nWhat drive is your CONFIG.SYS located on? [C,D,etc.] ");
    if (drive == KEY_END_OF_INPUT) return RC_ABORTED;
    // A key is a byte (0 to 255) here: the end of input was told above.
    if (!txt_is_letter((char)drive)) {
      con_print("\nInvalid drive!\n");
      continue;
    }
    // Mask 10h as well: a directory named CONFIG.SYS stops the question too.
    if (settled(found((char)drive, DOS_ATTR_DIRECTORY, config_path), &code)) return code;
    con_printf("\nConfig.sys was not found on drive '%c'", (char)drive);
    int32_t choice = con_ask("\n'Y' Create Config.sys, 'N' Change Drive, 'ESC' Quit");
    if (choice == KEY_ESCAPE || choice == KEY_END_OF_INPUT) return RC_ABORTED;
    if (choice == 'Y' || choice == 'y') return RC_OK;
  }
}
