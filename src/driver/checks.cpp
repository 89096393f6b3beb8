// check_driver_paths: the driver beside the installer, and a destination
// written as MS-DOS reads it, holding at least one file.
#include "driver/checks.h"

#include "system/directory.h"
#include "system/text.h"

namespace {

// Characters MS-DOS refuses in a name part, besides control characters;
// the dot and the backslash are the separators and are handled apart.
const char REFUSED_IN_NAME[] = " \"*+,/:;<=>?[]|";

bool refused_in_name(char c) {
  return (unsigned char)c < 0x20 || txt_contains(REFUSED_IN_NAME, c);
}

// "." and "..", or a name of 1 to 8 characters with an optional extension
// of 1 to 3: what MS-DOS stores as it is written.
bool is_plain_part(const char* part, int32_t length) {
  if (part[0] == '.' && (length == 1 || (length == 2 && part[1] == '.'))) return true;
  int32_t name = 0;
  int32_t extension = -1;  // no dot yet
  for (int32_t i = 0; i < length; i++) {
    if (part[i] == '.') {
      if (extension >= 0) return false;
      extension = 0;
    } else if (refused_in_name(part[i])) {
      return false;
    } else if (extension < 0) {
      name++;
    } else {
      extension++;
    }
  }
  return name >= 1 && name <= 8 && extension != 0 && extension <= 3;
}

// Whether MS-DOS reads the path as it is written, at boot as now, so that
// the DEVICE line built from it names the file the copy writes: a drive's
// root (a drive-relative path would start from another directory at boot),
// then parts that MS-DOS would neither cut, drop a dot from, nor refuse,
// nor skip (an empty part between two backslashes). An empty part right
// before the file name, from a destination that ended in two backslashes,
// is left to MS-DOS's own search.
bool is_plain_path(const char* path) {
  if (!txt_is_letter(path[0]) || path[1] != ':' || path[2] != '\\') return false;
  const char* at = path + 3;
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && *end != '\\') end++;
    bool before_name = *end == '\\' && !txt_contains(end + 1, '\\');
    if (end == at ? !before_name : !is_plain_part(at, (int32_t)(end - at))) return false;
    at = *end == '\\' ? end + 1 : end;
  }
  return true;
}

}  // namespace

ResultCode check_driver_paths(const char* source_path, const char* dest_path) {
  // Mask 0: a hidden or system driver does not count as present.
  if (!dir_find_first(source_path, 0)) return RC_NO_DRIVER;
  if (!is_plain_path(dest_path)) return RC_BAD_DESTINATION;
  // The boot would look for the driver on the joined drive's disk, where
  // nothing is copied by this name.
  if (dir_through_join(dest_path)) return RC_BAD_DESTINATION;

  // The destination's directory, up to its last backslash, then "*.*".
  char pattern[PATH_SIZE];
  if (txt_copy(pattern, PATH_SIZE, dest_path) < 0) return RC_BAD_DESTINATION;
  char* last = txt_last(pattern, '\\');
  if (last == nullptr ||
      txt_copy(last + 1, (int32_t)(pattern + PATH_SIZE - (last + 1)), "*.*") < 0)
    return RC_BAD_DESTINATION;
  // A directory that holds only subdirectories or hidden files is refused
  // like one that does not exist.
  return dir_find_first(pattern, 0) ? RC_OK : RC_BAD_DESTINATION;
}
