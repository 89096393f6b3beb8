// The simulated disks: path resolution the way MS-DOS does it, and the
// test controls that set up and inspect directories and files.
#include <algorithm>

#include "system/sim/sim_machine.h"

namespace sim {

namespace {

// One part of a name (8 or 3 bytes): characters beyond the width are
// dropped, as MS-DOS truncates rather than rejects a long name.
void fill_part(const std::string& text, char* field, size_t width) {
  for (size_t i = 0; i < text.size() && i < width; ++i) {
    if (text[i] == '*') {
      for (size_t j = i; j < width; ++j) field[j] = '?';
      return;
    }
    field[i] = fold_char(text[i]);
  }
}

}  // namespace

// Gives 11 characters without a dot, padded with blanks: "readme.text" becomes "README  TEX". The
// dot entries are answered first, because the split at the first dot would leave them an empty
// name field.
std::string to_fcb_name(const std::string& component) {
  if (component == ".") return ".          ";
  if (component == "..") return "..         ";
  char field[11];
  std::fill(field, field + 11, ' ');
  size_t dot = component.find('.');
  fill_part(component.substr(0, dot), field, 8);
  if (dot != std::string::npos) fill_part(component.substr(dot + 1), field + 8, 3);
  return std::string(field, 11);
}

// Goes through the FCB form and back, so that every spelling MS-DOS takes as one name gives the
// same key for a directory's children: "LongFileName.text" and "longfile.tex" both give
// "LONGFILE.TEX".
std::string fold_name(const std::string& component) {
  std::string fcb = to_fcb_name(component);
  std::string name = fcb.substr(0, 8);
  std::string ext = fcb.substr(8);
  // An all-blank field ends up empty: find_last_not_of returns npos, and npos + 1 wraps to 0.
  name.erase(name.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  return ext.empty() ? name : name + "." + ext;
}

bool has_wildcard(const std::string& name) {
  // In names that parse_path has folded, a star already stands as question marks; the test for "*"
  // matters for raw text.
  return name.find_first_of("?*") != std::string::npos;
}

namespace {

// A path through the directory a drive is joined into goes on from that
// drive's root.
void take_through_join(Path* path) {
  for (int drive = 0; drive < DRIVES; ++drive) {
    const Drive& d = machine().drives[drive];
    // The size test has to come before std::equal, which reads as many parts from the path as the
    // join directory has.
    if (d.joined_to != path->drive || path->parts.size() < d.join_dir.size() ||
        !std::equal(d.join_dir.begin(), d.join_dir.end(), path->parts.begin()))
      continue;
    // The path as given is saved before it is rewritten, since truename_of may need it. With D:
    // joined into C:\DATA, C:\DATA\X becomes D:\X and the given parts stay DATA and X.
    path->given_drive = path->drive;
    path->given_parts = path->parts;
    path->drive = drive;
    path->parts.erase(path->parts.begin(),
                      path->parts.begin() + (std::ptrdiff_t)d.join_dir.size());
    return;
  }
}

}  // namespace

// Works on the text and the drive table; whether the directories exist is left to parent_of and
// lookup. On success the parts are folded and hold no "." or "..". On failure the output may be
// partly filled.
uint16_t parse_path(const std::string& text, Path* out) {
  Machine& m = machine();
  std::string rest = text;
  int drive = m.current_drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = upper_ascii(rest[0]);
    if (letter < 'A' || letter > 'Z') return DOSERR_PATH_NOT_FOUND;
    drive = letter - 'A';
    rest = rest.substr(2);
  }
  // A path on a missing drive is "path not found", not "invalid drive": that
  // is what 3Dh, 3Ch and 4Eh report for it. A joined drive is gone as such.
  if (!m.drives[drive].present || m.drives[drive].joined_to >= 0)
    return DOSERR_PATH_NOT_FOUND;
  out->drive = drive;
  // A name without a leading backslash starts from the current directory of its own drive, also
  // when a letter is given: "D:X" is X in D:'s current directory.
  out->parts = m.drives[drive].current;
  // MS-DOS takes a slash for a backslash in a path.
  std::replace(rest.begin(), rest.end(), '/', '\\');
  if (!rest.empty() && rest[0] == '\\') {
    out->parts.clear();
    rest = rest.substr(1);
  }
  if (rest.empty()) return DOSERR_NONE;
  size_t start = 0;
  for (;;) {
    size_t end = rest.find('\\', start);
    // For the last part end is npos; the count is then huge and substr stops at the end of the
    // text.
    std::string component = rest.substr(start, end - start);
    // MS-DOS 4.00 skips an empty part inside a path (C:\DIR\\X is C:\DIR\X
    // to 60h, and 4Eh finds C:\DIR\\*.*), as FreeDOS and DOSBox do. An
    // empty last part, a trailing backslash, names no entry.
    if (component.empty() && end != std::string::npos) {
      start = end + 1;
      continue;
    }
    if (component.empty()) return DOSERR_PATH_NOT_FOUND;
    // ".." takes back the part before it without checking that it exists, and fails at the root.
    if (component == "..") {
      if (out->parts.empty()) return DOSERR_PATH_NOT_FOUND;
      out->parts.pop_back();
    } else if (component != ".") {
      out->parts.push_back(fold_name(component));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Joins are matched last, when every ".." has been applied and the parts are final.
  take_through_join(out);
  return DOSERR_NONE;
}

// Walks all parts but the last and returns null if one is missing or is a file. For a root path it
// returns the root itself; writing i + 1 on the left avoids size() - 1 wrapping when there are no
// parts.
std::shared_ptr<Node> parent_of(const Path& path) {
  std::shared_ptr<Node> node = machine().drives[path.drive].root;
  for (size_t i = 0; i + 1 < path.parts.size(); ++i) {
    auto child = node->children.find(path.parts[i]);
    if (child == node->children.end() || !child->second->is_dir()) return nullptr;
    node = child->second;
  }
  return node;
}

std::shared_ptr<Node> lookup(const Path& path) {
  // The root has no entry in a parent, so it is answered here.
  if (path.parts.empty()) return machine().drives[path.drive].root;
  std::shared_ptr<Node> parent = parent_of(path);
  if (!parent) return nullptr;
  auto child = parent->children.find(path.parts.back());
  return child == parent->children.end() ? nullptr : child->second;
}

// An alias drive has no disk of its own, so space is charged to the drive that holds its files.
Drive& space_of(int drive) {
  Drive& d = machine().drives[drive];
  return d.stands_for >= 0 ? machine().drives[d.stands_for] : d;
}

std::string path_text(const Path& path) {
  std::string text = std::string(1, (char)('A' + path.drive)) + ":";
  // The root keeps its backslash, "C:\"; other paths end without one.
  if (path.parts.empty()) return text + "\\";
  for (const std::string& part : path.parts) text += "\\" + part;
  return text;
}

}  // namespace sim

using namespace sim;

namespace {

// A new entry below an existing directory; null when the parent is missing
// or the name is taken by an entry of the other kind.
std::shared_ptr<Node> place(const std::string& text, bool directory) {
  Path path;
  if (parse_path(text, &path) != DOSERR_NONE || path.parts.empty()) return nullptr;
  std::shared_ptr<Node> parent = parent_of(path);
  if (!parent || has_wildcard(path.parts.back())) return nullptr;
  // A reference into the map: a new name is inserted as null here and must be filled at once, as
  // the lines below do.
  std::shared_ptr<Node>& entry = parent->children[path.parts.back()];
  if (!entry) {
    entry = std::make_shared<Node>();
    if (directory) entry->attributes = DOS_ATTR_DIRECTORY;
    return entry;
  }
  // An existing file is handed back to be overwritten; an existing directory is refused even when
  // a directory was asked for.
  if (entry->is_dir() != directory || directory) return nullptr;
  return entry;
}

// The prefix must end in a backslash. Directories are listed with a trailing backslash and no
// bytes, ahead of what they hold.
void list_below(const std::string& prefix, const Node& dir, std::vector<SimEntry>* out) {
  for (const auto& [name, node] : dir.children) {
    if (node->is_dir()) {
      std::string path = prefix + name + "\\";
      out->push_back({path, node->attributes, ""});
      list_below(path, *node, out);
    } else {
      out->push_back({prefix + name, node->attributes, node->bytes});
    }
  }
}

}  // namespace

void sim_add_drive(char letter, uint32_t capacity) {
  // Clearing bit 20h makes a small letter a capital: 'c' (63h) becomes 'C' (43h), drive 2.
  int drive = (letter & ~0x20) - 'A';
  if (drive < 0 || drive >= DRIVES) return;
  Drive& d = machine().drives[drive];
  d.present = true;
  d.free = capacity;
  d.root = std::make_shared<Node>();
  d.root->attributes = DOS_ATTR_DIRECTORY;
  // The old current directory belonged to the tree just replaced.
  d.current.clear();
}

bool sim_add_alias_drive(char letter, const std::string& directory, SimAlias how) {
  int drive = (letter & ~0x20) - 'A';
  Path path;
  if (drive < 0 || drive >= DRIVES || parse_path(directory, &path) != DOSERR_NONE)
    return false;
  // The directory is resolved before the drive is reset, so a failed call changes nothing.
  std::shared_ptr<Node> node = lookup(path);
  if (!node || !node->is_dir()) return false;
  Drive& d = machine().drives[drive];
  d = Drive();
  d.present = true;
  // The node is shared, not copied: a change through either drive shows on both.
  d.root = node;
  d.stands_for = path.drive;
  d.base = path.parts;
  d.alias = how;
  return true;
}

bool sim_join_drive(char letter, const std::string& directory) {
  int drive = (letter & ~0x20) - 'A';
  Path path;
  if (drive < 0 || drive >= DRIVES || !machine().drives[drive].present ||
      parse_path(directory, &path) != DOSERR_NONE || path.drive == drive ||
      path.parts.empty())
    return false;
  std::shared_ptr<Node> node = lookup(path);
  if (!node || !node->is_dir()) return false;
  // From here on parse_path refuses the drive's own letter, and its tree is reached through the
  // directory.
  Drive& d = machine().drives[drive];
  d.joined_to = path.drive;
  d.join_dir = path.parts;
  return true;
}

void sim_set_network_name(char letter, const std::string& name) {
  int drive = (letter & ~0x20) - 'A';
  if (drive >= 0 && drive < DRIVES) machine().drives[drive].network = name;
}

uint32_t sim_drive_free(char letter) {
  int drive = (letter & ~0x20) - 'A';
  if (drive < 0 || drive >= DRIVES) return 0;
  return machine().drives[drive].free;
}

void sim_set_drive_free(char letter, uint32_t capacity) {
  int drive = (letter & ~0x20) - 'A';
  if (drive >= 0 && drive < DRIVES) machine().drives[drive].free = capacity;
}

void sim_set_zero_write_ignored(char letter, bool ignored) {
  int drive = (letter & ~0x20) - 'A';
  if (drive >= 0 && drive < DRIVES) machine().drives[drive].zero_write_ignored = ignored;
}

bool sim_mkdir(const std::string& path, uint8_t attributes) {
  std::shared_ptr<Node> node = place(path, true);
  if (!node) return false;
  node->attributes = (uint8_t)(attributes | DOS_ATTR_DIRECTORY);
  return true;
}

bool sim_write_file(const std::string& path, const std::string& bytes,
                    uint8_t attributes) {
  // Parents are not created, so directories must be made first. An existing file is overwritten
  // even if read-only, and the drive's free space is not charged.
  std::shared_ptr<Node> node = place(path, false);
  if (!node) return false;
  node->bytes = bytes;
  node->attributes = (uint8_t)(attributes & ~DOS_ATTR_DIRECTORY);
  return true;
}

bool sim_exists(const std::string& path) { return sim_attributes(path) >= 0; }

// A missing file, a directory and an empty file all give ""; sim_exists tells the first apart.
std::string sim_read_file(const std::string& text) {
  Path path;
  if (parse_path(text, &path) != DOSERR_NONE) return "";
  std::shared_ptr<Node> node = lookup(path);
  return node && !node->is_dir() ? node->bytes : "";
}

int sim_attributes(const std::string& text) {
  Path path;
  // The root has no entry, so it gives -1 and sim_exists reports it as absent.
  if (parse_path(text, &path) != DOSERR_NONE || path.parts.empty()) return -1;
  std::shared_ptr<Node> node = lookup(path);
  return node ? node->attributes : -1;
}

std::vector<SimEntry> sim_list_all() {
  std::vector<SimEntry> all;
  for (int drive = 0; drive < DRIVES; ++drive) {
    const Drive& d = machine().drives[drive];
    // Files seen through an alias drive are already listed under the drive that holds them.
    if (!d.present || d.stands_for >= 0) continue;
    list_below(std::string(1, (char)('A' + drive)) + ":\\", *d.root, &all);
  }
  std::sort(all.begin(), all.end(),
            [](const SimEntry& a, const SimEntry& b) { return a.path < b.path; });
  return all;
}

void sim_set_current(char letter, const std::string& directory) {
  Machine& m = machine();
  int drive = (letter & ~0x20) - 'A';
  if (drive < 0 || drive >= DRIVES) return;
  // The drive becomes current even if the directory is then refused, in which case its old current
  // directory stays.
  m.current_drive = drive;
  Path path;
  // The directory is taken from the root, with or without a leading backslash; an empty one means
  // the root.
  std::string text = std::string(1, (char)('A' + drive)) + ":" +
                     (directory.empty() || directory[0] != '\\' ? "\\" : "") + directory;
  if (parse_path(text, &path) == DOSERR_NONE) m.drives[drive].current = path.parts;
}
