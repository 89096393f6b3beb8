#include "system/directory.h"

#include "system/services.h"
#include "system/text.h"

int32_t dir_current(char* field, int32_t size) {
  char path[DOS_CURDIR_SIZE];
  int32_t drive = sys_current_drive();
  if (drive < 0 || sys_current_dir(0, path) < 0) return -1;
  // 47h gives the path without drive and leading backslash.
  char full[DOS_CURDIR_SIZE + 4];
  txt_format(full, sizeof full, "%c:\\%s", (char)('A' + drive), path);
  if (txt_length(full) + 1 > size) return -1;
  txt_copy(field, size, full);
  return 0;
}

bool dir_find_first(const char* pattern, uint8_t attributes) {
  return sys_find_first(pattern, attributes) == 0;
}

namespace {

// MS-DOS 2 has no canonical name: make the path absolute by hand so that
// "QZDEVICE.SYS", "A:QZDEVICE.SYS" and "A:\QZDEVICE.SYS" compare equal from
// A:\. "." and ".." are left as they stand.
int32_t absolute_path(const char* path, char* out, int32_t size) {
  int32_t drive;
  if (path[0] != '\0' && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    drive = letter - 'A' + 1;
    path += 2;
  } else {
    drive = sys_current_drive() + 1;
  }
  if (drive < 1 || drive > 26) return -1;
  if (path[0] == '\\') return txt_format(out, size, "%c:%s", (char)('A' + drive - 1), path);
  char current[DOS_CURDIR_SIZE];
  if (sys_current_dir((uint8_t)drive, current) < 0) return -1;
  const char* separator = current[0] != '\0' ? "\\" : "";
  return txt_format(out, size, "%c:\\%s%s%s", (char)('A' + drive - 1), current, separator,
                    path);
}

}  // namespace

bool dir_same_file(const char* a, const char* b) {
  char name_a[DOS_TRUENAME_SIZE];
  char name_b[DOS_TRUENAME_SIZE];
  if (sys_truename(a, name_a) >= 0 && sys_truename(b, name_b) >= 0)
    return txt_icompare(name_a, name_b) == 0;
  if (absolute_path(a, name_a, sizeof name_a) < 0 ||
      absolute_path(b, name_b, sizeof name_b) < 0)
    return txt_icompare(a, b) == 0;
  return txt_icompare(name_a, name_b) == 0;
}
