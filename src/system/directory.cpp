// Directory services: the current directory, find first, and whether two
// paths name one file.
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

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The path as text that starts at a drive's root, "X:\..." with its parts
// still as written: the drive and the directory that MS-DOS would complete
// a name with are taken from 19h and 47h (MS-DOS 2 has no 60h to ask).
int32_t rooted_path(const char* path, char* out, int32_t size) {
  char letter;
  if (path[0] != '\0' && path[1] == ':') {
    letter = txt_upper_char(path[0]);
    path += 2;
  } else {
    letter = (char)('A' + sys_current_drive());
  }
  if (letter < 'A' || letter > 'Z') return -1;
  if (is_separator(path[0])) return txt_format(out, size, "%c:%s", letter, path);
  // A relative path goes behind the drive's current directory (empty at the
  // root: the empty part that leaves is skipped when the path is folded).
  char current[DOS_CURDIR_SIZE];
  if (sys_current_dir((uint8_t)(letter - 'A' + 1), current) < 0) return -1;
  return txt_format(out, size, "%c:\\%s\\%s", letter, current, path);
}

// A folded part is at most a backslash, 8 characters, a dot and 3 more.
enum { FOLDED_PART_MAX = 13 };

// The part from `at` to `end` in its 8.3 form at `out` (upper case, the
// name cut to 8 characters and the extension to 3, a second dot ending the
// part, a dot without an extension dropped): its length, at most 12.
int32_t fold_part(const char* at, const char* end, char* out) {
  int32_t length = 0;
  // Characters left in the name or, behind the first dot, in the extension.
  int32_t room = 8;
  bool in_extension = false;
  for (const char* p = at; p < end; p++) {
    if (*p == '.') {
      if (in_extension) break;
      in_extension = true;
      room = 3;
      out[length++] = '.';
    } else if (room > 0) {
      out[length++] = txt_upper_char(*p);
      room--;
    }
  }
  if (length > 0 && out[length - 1] == '.') length--;
  return length;
}

// Folds a rooted path the way MS-DOS resolves it when it opens a file:
// either separator, empty parts skipped, "." and ".." resolved, every part
// in its 8.3 form. Applied to 60h's answer too, since not every DOS folds a
// trailing dot or a long part there.
int32_t fold_path(const char* rooted, char* out, int32_t size) {
  if (rooted[0] == '\0' || rooted[1] != ':') return -1;
  out[0] = txt_upper_char(rooted[0]);
  out[1] = ':';
  out[2] = '\\';
  int32_t length = 3;
  for (const char* at = rooted + 2; *at != '\0';) {
    if (is_separator(*at)) {
      at++;
      continue;
    }
    const char* end = at;
    while (*end != '\0' && !is_separator(*end)) end++;
    int32_t part = (int32_t)(end - at);
    if (part == 2 && at[0] == '.' && at[1] == '.') {
      while (length > 3 && out[length - 1] != '\\') length--;
      if (length > 3) length--;
    } else if (!(part == 1 && at[0] == '.')) {
      // Room for the longest folded part and the terminator, before any of
      // it is written.
      if (length + FOLDED_PART_MAX + 1 > size) return -1;
      if (out[length - 1] != '\\') out[length++] = '\\';
      length += fold_part(at, end, out + length);
    }
    at = end;
  }
  out[length] = '\0';
  return length;
}

// The name MS-DOS opens for `path`, folded: 0, or -1. 60h where MS-DOS has
// it: it also sees through drives that stand for directories.
int32_t canonical_name(const char* path, char* out, int32_t size) {
  char rooted[DOS_TRUENAME_SIZE];
  if (sys_truename(path, rooted) < 0 && rooted_path(path, rooted, sizeof rooted) < 0)
    return -1;
  // A network name (\\SERVER\...) is compared as MS-DOS gives it.
  int32_t stored =
      rooted[0] == '\\' ? txt_copy(out, size, rooted) : fold_path(rooted, out, size);
  return stored < 0 ? -1 : 0;
}

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
bool is_high(char c) { return (unsigned char)c >= 0x80; }

// Whether two names, unequal as folded here, may still be one file to
// MS-DOS. It folds a byte of 80h or more by its country's table, onto a
// letter or onto another such byte, by a rule this program does not know
// unless 60h gave the name. Every other byte folds as here, so names of
// different lengths, or with other bytes than these at one place, differ
// under any table.
bool may_fold_together(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; a++, b++) {
    char x = txt_upper_char(*a);
    char y = txt_upper_char(*b);
    if (x == y) continue;
    bool foldable =
        is_high(x) ? is_high(y) || is_capital(y) : is_high(y) && is_capital(x);
    if (!foldable) return false;
  }
  // Both ended together: of one length.
  return *a == *b;
}

// The last part of `path` in its 8.3 form, into a field of FOLDED_PART_MAX
// bytes: empty when the path ends in a separator, "." or "..".
void folded_last_part(const char* path, char* out) {
  const char* start = path;
  const char* end = path;
  for (; *end != '\0'; end++) {
    if (is_separator(*end) || *end == ':') start = end + 1;
  }
  out[fold_part(start, end, out)] = '\0';
}

// Whether two paths may name one file by their last parts alone: however
// its drive and directories are reached (a drive that stands for a
// directory, a network name), a file has one name in its directory. A
// last part that names no entry by itself leaves it to the whole names.
bool last_parts_may_match(const char* a, const char* b) {
  char part_a[FOLDED_PART_MAX];
  char part_b[FOLDED_PART_MAX];
  folded_last_part(a, part_a);
  folded_last_part(b, part_b);
  if (part_a[0] == '\0' || part_b[0] == '\0') return true;
  return may_fold_together(part_a, part_b);
}

}  // namespace

bool dir_same_file(const char* a, const char* b) {
  // Decided without a call where the names' ends differ, as a backup's
  // extension does from its original's.
  if (!last_parts_may_match(a, b)) return false;
  // Folding never lengthens a name; the field leaves room for a whole part
  // behind the longest one 60h can give.
  char name_a[DOS_TRUENAME_SIZE + FOLDED_PART_MAX];
  char name_b[DOS_TRUENAME_SIZE + FOLDED_PART_MAX];
  return canonical_name(a, name_a, sizeof name_a) == 0 &&
         canonical_name(b, name_b, sizeof name_b) == 0 && txt_iequal(name_a, name_b);
}

namespace {

// The flag of a current directory structure whose drive is joined into a
// directory of another.
enum : uint16_t { DRIVE_ENTRY_JOINED = 0x2000 };

// Whether `entry`, a joined drive's path field, holds a directory below a
// drive's root that `folded` runs through (is, or lies below). An entry
// read at the wrong size (a kernel that fakes a 3.x version keeps the 4.0
// layout) holds no such path and counts for nothing.
bool runs_through(const char* entry, const char* folded) {
  int32_t length = txt_length(entry);
  if (length <= 3 || !txt_is_letter(entry[0]) || entry[1] != ':' || entry[2] != '\\')
    return false;
  return txt_iequal_n(entry, folded, length) &&
         (folded[length] == '\\' || folded[length] == '\0');
}

}  // namespace

bool dir_through_join(const char* path) {
  // Folded as MS-DOS resolves it, so that "." and ".." parts cannot hide
  // the joined directory.
  char folded[DOS_TRUENAME_SIZE + FOLDED_PART_MAX];
  if (fold_path(path, folded, sizeof folded) < 0) return false;
  char entry[DOS_DRIVE_ENTRY_PATH_SIZE];
  for (uint8_t drive = 0; drive < 26; drive++) {
    int32_t flags = sys_drive_entry(drive, entry);
    // No structures, or none past this one.
    if (flags < 0) return false;
    entry[DOS_DRIVE_ENTRY_PATH_SIZE - 1] = '\0';
    if ((flags & DRIVE_ENTRY_JOINED) != 0 && runs_through(entry, folded)) return true;
  }
  return false;
}

static_assert((int)DIR_TRUE_NAME_FIELD == (int)DOS_TRUENAME_SIZE,
              "60h fills the whole field");

int32_t dir_true_name(const char* path, char* field) {
  return sys_truename(path, field) < 0 ? -1 : 0;
}
