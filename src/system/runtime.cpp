// The process: its start (arguments, program path), the kernel it runs on,
// the environment and its end.
#include "system/runtime.h"

#include "system/args.h"
#include "system/console.h"
#include "system/services.h"
#include "system/text.h"

namespace {

// The command tail holds at most 126 characters. The program path field is
// larger than any path field of the program so that a path too long for
// those arrives whole enough to be recognised as too long.
enum { TAIL_SIZE = 128, PROGRAM_PATH_SIZE = 128, ENV_ENTRY_SIZE = 256 };

// In .bss rather than on the startup stack.
char command_tail[TAIL_SIZE];
char program_path[PROGRAM_PATH_SIZE];
ArgList arguments;

}  // namespace

void rt_start() {
  if (sys_command_tail(command_tail, sizeof command_tail) < 0) command_tail[0] = '\0';
  program_path[0] = '\0';
  // Before 3.0 the environment carries no program path.
  if (sys_dos_major() >= 3 && sys_program_path(program_path, sizeof program_path) < 0)
    program_path[0] = '\0';
  args_split(program_path, command_tail, &arguments);
  program_main(arguments.count, arguments.values);
}

uint8_t rt_dos_oem() { return sys_dos_oem(); }

uint8_t rt_dos_build() { return sys_dos_build(); }

uint8_t rt_dos_major() { return sys_dos_major(); }

void rt_exit(uint8_t status) {
  con_flush();
  sys_exit(status);
}

int32_t rt_getenv(const char* name, char* field, int32_t size) {
  int32_t name_length = txt_length(name);
  char entry[ENV_ENTRY_SIZE];
  // A name that leaves no room for '=' in the entry field can never match.
  if (name_length + 2 > ENV_ENTRY_SIZE) return -1;
  for (int32_t index = 0;; ++index) {
    int32_t length = sys_env_string(index, entry, sizeof entry);
    if (length < 0) return -1;
    if (length <= name_length || entry[name_length] != '=' ||
        __builtin_memcmp(entry, name, (size_t)name_length) != 0)
      continue;
    // A value longer than the field is cut; the length returned tells.
    txt_copy_cut(field, size, entry + name_length + 1, INT32_MAX, '\0');
    return length - name_length - 1;
  }
}
