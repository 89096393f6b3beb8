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

// Drops the component that ends at `end` (a backslash or the end of `out`),
// keeping the root "X:\".
int32_t drop_last_component(char* out, int32_t end) {
  while (end > 3 && out[end - 1] != '\\') end--;
  return end > 3 ? end - 1 : 3;
}

// MS-DOS 2 gives no canonical name: build it by hand from the current
// directory, so that "QZDEVICE.SYS", "a:qzdevice.sys" and "A:\SUB\..\QZDEVICE.SYS"
// all come out as "A:\QZDEVICE.SYS" from A:\.
int32_t absolute_path(const char* path, char* out, int32_t size) {
  char letter;
  if (path[0] != '\0' && path[1] == ':') {
    letter = path[0];
    path += 2;
  } else {
    letter = (char)('A' + sys_current_drive());
  }
  if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return -1;
  char joined[DOS_TRUENAME_SIZE];
  if (path[0] == '\\') {
    if (txt_format(joined, sizeof joined, "%s", path + 1) < 0) return -1;
  } else {
    char current[DOS_CURDIR_SIZE];
    if (sys_current_dir((uint8_t)(letter - 'A' + 1), current) < 0) return -1;
    const char* separator = current[0] != '\0' ? "\\" : "";
    if (txt_format(joined, sizeof joined, "%s%s%s", current, separator, path) < 0)
      return -1;
  }
  if (size < 4) return -1;
  out[0] = letter;
  out[1] = ':';
  out[2] = '\\';
  int32_t length = 3;
  const char* at = joined;
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && *end != '\\') end++;
    int32_t part = (int32_t)(end - at);
    if (part == 2 && at[0] == '.' && at[1] == '.') {
      length = drop_last_component(out, length);
    } else if (!(part == 1 && at[0] == '.') && part > 0) {
      int32_t separator = length > 3 ? 1 : 0;
      if (length + separator + part + 1 > size) return -1;
      if (separator) out[length++] = '\\';
      for (int32_t i = 0; i < part; i++) out[length++] = at[i];
    }
    at = *end == '\\' ? end + 1 : end;
  }
  out[length] = '\0';
  return length;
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
