// prepare_install: the source and destination paths, the activation choice
// from the options or the question, and the DEVICE line.
#include "cmdline/prepare_install.h"

#include "config/kernel_rules.h"
#include "system/console.h"
#include "system/directory.h"
#include "system/runtime.h"
#include "system/text.h"

namespace {

// MS-DOS 2 gives no program path: the current directory stands in, through a
// field this small.
enum { CURRENT_DIR_FIELD = 52 };

// Strips the last backslash and what follows it.
void cut_at_last_backslash(char* path) {
  char* last = txt_last(path, '\\');
  if (last != nullptr) *last = '\0';
}

ResultCode source_directory(const char* program, char* directory) {
  if (rt_dos_major() >= 3 && program[0] != '\0') {
    if (txt_copy(directory, PATH_SIZE, program) < 0) return RC_NO_DRIVER;
    cut_at_last_backslash(directory);
    return RC_OK;
  }
  if (dir_current(directory, CURRENT_DIR_FIELD) == 0) {
    int32_t length = txt_length(directory);
    if (length > 0 && directory[length - 1] == '\\') directory[length - 1] = '\0';
  }
  return RC_OK;
}

// The destination as the kernel finds it at boot. A drive that stands for a
// directory of another (SUBST, ASSIGN) is made by AUTOEXEC.BAT, after
// CONFIG.SYS was read: only where 60h names the destination on another
// drive is its name taken, so that the DEVICE line, the copy and the search
// for CONFIG.SYS all go there. A network name (\\SERVER\...) is taken too:
// no kernel loads a driver from one, and the destination checks refuse it.
// Without 60h (MS-DOS 2) the destination stays as typed.
ResultCode take_boot_name(char* dest_path) {
  // Only a destination that names its drive can lie on another drive than
  // 60h's; any other is refused by the destination checks as it is.
  if (!txt_is_letter(dest_path[0]) || dest_path[1] != ':') return RC_OK;
  char name[DIR_TRUE_NAME_FIELD];
  if (dir_true_name(dest_path, name) < 0 || txt_iequal_n(name, dest_path, 1))
    return RC_OK;
  if (txt_copy(dest_path, PATH_SIZE, name) < 0) return RC_BAD_DESTINATION;
  txt_upper(dest_path);
  return RC_OK;
}

// The answer to the activation question: an activation value, or 0 for a key
// that asks again.
int8_t activation_for_key(int32_t key) {
  if (key == 'Y' || key == 'y') return ACTIVATION_ON;
  if (key == 'N' || key == 'n') return ACTIVATION_OFF;
  return ACTIVATION_UNSET;
}

}  // namespace

ResultCode prepare_install(int32_t argc, char** argv, char* source_path, char* dest_path,
                           char* device_line, int8_t* activation) {
  char work[PATH_SIZE];
  char destination[PATH_SIZE];
  txt_clear(work, PATH_SIZE);
  txt_clear(destination, PATH_SIZE);
  txt_clear(source_path, PATH_SIZE);
  txt_clear(dest_path, PATH_SIZE);

  ResultCode result = source_directory(argc > 0 ? argv[0] : "", work);
  if (result != RC_OK) return result;
  txt_upper(work);
  if (txt_format(source_path, PATH_SIZE, "%s\\" DRIVER_FILE_NAME, work) < 0)
    return RC_NO_DRIVER;

  for (int32_t i = 1; i < argc; i++) {
    const char* argument = argv[i];
    if (txt_iequal(argument, "/B")) {
      *activation = ACTIVATION_ON;
    } else if (txt_iequal(argument, "/-B")) {
      *activation = ACTIVATION_OFF;
    } else if (txt_contains(argument, ':')) {
      // Without a backslash it is ignored, however long it is.
      if (!txt_contains(argument, '\\')) continue;
      if (txt_copy(destination, PATH_SIZE, argument) < 0) return RC_BAD_DESTINATION;
      char* last = txt_last(destination, '\\');
      if (last[1] == '\0') *last = '\0';
    }
  }

  if (destination[0] == '\0') return RC_MISSING_PARAMETER;
  if (txt_format(dest_path, PATH_SIZE, "%s\\" DRIVER_FILE_NAME, destination) < 0)
    return RC_BAD_DESTINATION;
  txt_upper(dest_path);
  result = take_boot_name(dest_path);
  if (result != RC_OK) return result;
  // A path the kernel cannot start the driver from at boot would be copied
  // and registered for nothing.
  if (txt_length(dest_path) > kernel_rules()->driver_path_max) return RC_BAD_DESTINATION;

  while (*activation == ACTIVATION_UNSET) {
    int32_t key = con_ask("\nDo you wish to activate security? [Y,N,Q] ");
    if (key == 'Q' || key == 'q' || key == KEY_END_OF_INPUT) return RC_ABORTED;
    *activation = activation_for_key(key);
  }

  txt_format(device_line, DEVICE_LINE_SIZE, "DEVICE = %s%s\n", dest_path,
             (*activation & ACTIVATION_ON) ? " /B" : "");
  return RC_OK;
}
