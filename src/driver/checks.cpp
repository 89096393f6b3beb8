#include "driver/checks.h"

#include "system/directory.h"
#include "system/text.h"

ResultCode check_driver_paths(const char* source_path, const char* dest_path) {
  // Mask 0: a hidden or system driver does not count as present.
  if (!dir_find_first(source_path, 0)) return RC_NO_DRIVER;

  char directory[PATH_SIZE];
  char pattern[PATH_SIZE];
  if (txt_copy(directory, PATH_SIZE, dest_path) < 0) return RC_BAD_DESTINATION;
  char* last = txt_last(directory, '\\');
  if (last == nullptr) return RC_BAD_DESTINATION;
  last[1] = '\0';
  if (txt_format(pattern, PATH_SIZE, "%s*.*", directory) < 0) return RC_BAD_DESTINATION;
  // A directory that holds only subdirectories or hidden files is refused
  // like one that does not exist.
  return dir_find_first(pattern, 0) ? RC_OK : RC_BAD_DESTINATION;
}
