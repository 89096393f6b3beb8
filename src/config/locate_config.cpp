// locate_config_sys: the start-up file on the destination's drive, the
// command interpreter's, or one the user names or has created.
#include "config/locate_config.h"

#include "config/kernel_rules.h"
#include "system/console.h"
#include "system/directory.h"
#include "system/runtime.h"
#include "system/text.h"

namespace {

enum : int32_t { KEY_ESCAPE = 27 };

bool found_as(char drive, const char* name, uint8_t attributes, char* config_path) {
  txt_format(config_path, PATH_SIZE, "%c:\\%s", drive, name);
  return dir_find_first(config_path, attributes);
}

// A drive's start-up file. FreeDOS's kernel reads FDCONFIG.SYS, and
// Enhanced DR-DOS's DCONFIG.SYS, where it is and then ignores CONFIG.SYS,
// so there it comes first, searched as the kernel opens it: a file whatever
// its hidden, system or read-only bits, even empty, never a directory (the
// kernel then reads the CONFIG.SYS beside it). When neither is found,
// config_path is left naming CONFIG.SYS, the file to create.
bool found(char drive, uint8_t attributes, char* config_path) {
  const char* own = kernel_rules()->own_config;
  if (own != nullptr &&
      found_as(drive, own, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, config_path))
    return true;
  return found_as(drive, "CONFIG.SYS", attributes, config_path);
}

bool is_letter(int32_t key) {
  return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

}  // namespace

ResultCode locate_config_sys(const char* dest_path, char* config_path) {
  if (found(dest_path[0], 0, config_path)) return RC_OK;

  // Only the first character of COMSPEC is needed: it names the drive.
  char comspec[2];
  if (rt_getenv("COMSPEC", comspec, sizeof comspec) > 0 && comspec[0] != dest_path[0] &&
      found(comspec[0], 0, config_path))
    return RC_OK;

  for (;;) {
    int32_t drive = con_ask("\nWhat drive is your CONFIG.SYS located on? [C,D,etc.] ");
    if (drive == KEY_END_OF_INPUT) return RC_ABORTED;
    if (!is_letter(drive)) {
      con_print("\nInvalid drive!\n");
      continue;
    }
    // Mask 10h as well: a directory named CONFIG.SYS stops the question too.
    if (found((char)drive, 0x10, config_path)) return RC_OK;
    con_printf("\nConfig.sys was not found on drive '%c'", (char)drive);
    int32_t choice = con_ask("\n'Y' Create Config.sys, 'N' Change Drive, 'ESC' Quit");
    if (choice == KEY_ESCAPE || choice == KEY_END_OF_INPUT) return RC_ABORTED;
    if (choice == 'Y' || choice == 'y') return RC_OK;
  }
}
