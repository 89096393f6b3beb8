// The simulated MS-DOS's services, plain: each answers as MS-DOS does on a
// FAT disk. The raw services of services.h reach them through the layer in
// front (sim_layer.cpp), which logs every call and injects the faults.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "system/services.h"
#include "system/sim/sim_machine.h"
#include "system/sim/sim_services.h"

using namespace sim;

namespace {

// 0Ch is MS-DOS's "invalid access code" for 3Dh; 11h, 56h's "not same
// device"; 19h its "seek error".
enum : uint16_t {
  DOSERR_INVALID_ACCESS = 0x0C,
  DOSERR_NOT_SAME_DEVICE = 0x11,
  DOSERR_SEEK = 0x19
};

// The flags of a current directory structure.
enum : uint16_t {
  CDS_NETWORK = 0x8000,
  CDS_PHYSICAL = 0x4000,
  CDS_JOINED = 0x2000,
  CDS_SUBST = 0x1000,
};

enum : uint16_t {
  DEVINFO_CON = 0x80D3,  // device, console in and out, special, not EOF
  DEVINFO_NUL = 0x8084,
  DEVINFO_AUX = 0x80C0,
  DEVINFO_PRN = 0xA0C0,
  DEVINFO_NOT_WRITTEN = 0x0040,  // a file: not written since it was opened
};

// A call that fails as MS-DOS fails it: the error for sys_last_error() and
// for the call's log entry.
int32_t fail(uint16_t error) {
  machine().last_error = error;
  machine().call_error = error;
  return -1;
}

int32_t free_handle() {
  Machine& m = machine();
  for (int32_t h = FIRST_FILE_HANDLE; h < m.max_handles; ++h)
    if (m.files.find(h) == m.files.end()) return h;
  return -1;
}

bool is_device_handle(int32_t handle) {
  return handle >= 0 && handle < FIRST_FILE_HANDLE;
}

bool stdin_has_keys() {
  Machine& m = machine();
  return m.next_key < m.keys.size();
}

// MS-DOS's own Ctrl-C handling: "^C" and a new line, then the process ends.
[[noreturn]] void ctrl_c() {
  machine().out += "^C\r\n";
  throw SimCtrlC{};
}

// 01h at the end of redirected input never returns on MS-DOS 4.00 (still
// waiting after 15 s; keys typed at the console do not release it). The run
// ends there as hung, so that a program that calls it there fails its test
// instead of waiting.
[[noreturn]] void hang() {
  machine().hung = true;
  throw SimHang{};
}

// Bytes between the end of the file and `end` take disk space; the free
// space is given back when a file shrinks.
void resize(OpenFile& file, size_t size) {
  Drive& drive = space_of(file.drive);
  size_t old = file.node->bytes.size();
  if (size > old)
    drive.free -= (uint32_t)(size - old);
  else
    drive.free += (uint32_t)(old - size);
  file.node->bytes.resize(size, '\0');
}

enum : uint8_t { OEM_FREEDOS = 0xFD, OEM_EDRDOS = 0xEE };

// Where the file ends after `count` bytes (0: a write that only moves the
// end) are written at its position. The file can reach its present size
// plus the free space. A write that needs more than that stores nothing on
// MS-DOS and returns 0 with no error (measured on 4.00; the 2.0 source zeroes
// the count when allocation fails); FreeDOS stores what fits.
int64_t end_after_write(const OpenFile& file, uint32_t count) {
  int64_t size = (int64_t)file.node->bytes.size();
  int64_t limit = size + space_of(file.drive).free;
  int64_t end = file.position + count;
  if (end <= limit) return end;
  if (count > 0 && machine().oem != OEM_FREEDOS) return file.position;
  return std::max<int64_t>(limit, std::min(file.position, size));
}

// 60h keeps one backslash at the end of a name that has one after a part
// (C:/DIR\ is C:\DIR\ on MS-DOS 4.00). The other calls are left refusing
// such a name, as an empty last part: what they answer was not measured.
bool ends_after_part(const std::string& text) {
  size_t last = text.find_last_not_of("\\/");
  return last != std::string::npos && last + 1 < text.size() && text[last] != ':';
}

// 60h's name for a resolved path: through a drive that stands for a
// directory of another where MS-DOS sees through it, behind the network
// name of a redirected drive.
std::string truename_of(const Path& path) {
  // Enhanced DR-DOS keeps a path through a joined drive's directory as it
  // was given; MS-DOS 4.00 names it on the joined drive.
  if (path.given_drive >= 0 && machine().oem == OEM_EDRDOS) {
    Path given;
    given.drive = path.given_drive;
    given.parts = path.given_parts;
    return path_text(given);
  }
  const Drive& d = machine().drives[path.drive];
  Path shown = path;
  if (d.stands_for >= 0 && d.alias == SIM_ALIAS_SUBST) {
    shown.drive = d.stands_for;
    shown.parts = d.base;
    shown.parts.insert(shown.parts.end(), path.parts.begin(), path.parts.end());
  }
  if (d.network.empty()) return path_text(shown);
  std::string name = d.network;
  for (const std::string& part : path.parts) name += "\\" + part;
  return path.parts.empty() ? name + "\\" : name;
}

}  // namespace

namespace sim {
namespace dos {

uint8_t dos_major() { return machine().major; }

uint8_t dos_oem() { return machine().oem; }

uint8_t dos_build() { return machine().build; }

int32_t create(const char* text, uint8_t attributes) {
  Machine& m = machine();
  int32_t handle = free_handle();
  if (handle < 0) return fail(DOSERR_TOO_MANY_OPEN);
  Path path;
  uint16_t error = parse_path(text, &path);
  if (error) return fail(error);
  if (path.parts.empty()) return fail(DOSERR_ACCESS_DENIED);
  std::shared_ptr<Node> parent = parent_of(path);
  if (!parent || has_wildcard(path.parts.back())) return fail(DOSERR_PATH_NOT_FOUND);
  std::shared_ptr<Node>& entry = parent->children[path.parts.back()];
  if (entry && (entry->is_dir() || (entry->attributes & DOS_ATTR_READ_ONLY)))
    return fail(DOSERR_ACCESS_DENIED);
  OpenFile file;
  file.drive = path.drive;
  file.access = DOS_OPEN_READ_WRITE;
  if (entry) {
    file.node = entry;
    resize(file, 0);
  } else {
    entry = std::make_shared<Node>();
    file.node = entry;
  }
  // The entry takes the attributes of CX (a handle open for writing all the
  // same); MS-DOS marks a created file for backup.
  const uint8_t settable =
      DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;
  entry->attributes = (uint8_t)((attributes & settable) | DOS_ATTR_ARCHIVE);
  m.files[handle] = file;
  return handle;
}

int32_t open(const char* text, uint8_t access) {
  Machine& m = machine();
  if (access > DOS_OPEN_READ_WRITE) return fail(DOSERR_INVALID_ACCESS);
  int32_t handle = free_handle();
  if (handle < 0) return fail(DOSERR_TOO_MANY_OPEN);
  Path path;
  uint16_t error = parse_path(text, &path);
  if (error) return fail(error);
  if (path.parts.empty()) return fail(DOSERR_ACCESS_DENIED);
  if (!parent_of(path)) return fail(DOSERR_PATH_NOT_FOUND);
  std::shared_ptr<Node> node = lookup(path);
  if (!node || has_wildcard(path.parts.back())) return fail(DOSERR_FILE_NOT_FOUND);
  // MS-DOS finds a directory's entry and refuses to open it, as it refuses
  // write access to a read-only file.
  if (node->is_dir()) return fail(DOSERR_ACCESS_DENIED);
  if (access != DOS_OPEN_READ && (node->attributes & DOS_ATTR_READ_ONLY))
    return fail(DOSERR_ACCESS_DENIED);
  OpenFile file;
  file.node = node;
  file.drive = path.drive;
  file.access = access;
  m.files[handle] = file;
  return handle;
}

int32_t close(int32_t handle) {
  Machine& m = machine();
  // The predefined devices stay open: the sim never hands their numbers out
  // again, so closing one only reports success.
  if (is_device_handle(handle)) return 0;
  if (m.files.erase(handle) == 0) return fail(DOSERR_INVALID_HANDLE);
  return 0;
}

int32_t read(int32_t handle, void* buffer, uint16_t count) {
  Machine& m = machine();
  if (handle == DOS_STDIN) {
    if (m.stdin_kind == SIM_STDIN_NUL || count == 0) return 0;
    if (!stdin_has_keys()) {
      if (m.stdin_kind == SIM_STDIN_CONSOLE) ctrl_c();
      return 0;
    }
    size_t n = std::min<size_t>(count, m.keys.size() - m.next_key);
    memcpy(buffer, m.keys.data() + m.next_key, n);
    m.next_key += n;
    return (int32_t)n;
  }
  if (is_device_handle(handle)) return 0;
  auto found = m.files.find(handle);
  if (found == m.files.end()) return fail(DOSERR_INVALID_HANDLE);
  OpenFile& file = found->second;
  if (file.access == DOS_OPEN_WRITE) return fail(DOSERR_ACCESS_DENIED);
  const std::string& bytes = file.node->bytes;
  if (file.position >= (int64_t)bytes.size()) return 0;
  size_t n = std::min<size_t>(count, bytes.size() - (size_t)file.position);
  memcpy(buffer, bytes.data() + file.position, n);
  file.position += (int64_t)n;
  return (int32_t)n;
}

int32_t write(int32_t handle, const void* buffer, uint16_t count) {
  Machine& m = machine();
  const char* bytes = static_cast<const char*>(buffer);
  if (handle == 0 || handle == 1 || handle == 2) {
    m.out.append(bytes, count);
    return count;
  }
  if (is_device_handle(handle)) return count;
  auto found = m.files.find(handle);
  if (found == m.files.end()) return fail(DOSERR_INVALID_HANDLE);
  OpenFile& file = found->second;
  if (file.access == DOS_OPEN_READ) return fail(DOSERR_ACCESS_DENIED);
  // MS-DOS reports a full disk only through the count, with no error.
  int64_t size = (int64_t)file.node->bytes.size();
  int64_t end = end_after_write(file, count);
  // A drive made to ignore a zero-byte write leaves the file untouched.
  if (count == 0 && m.drives[file.drive].zero_write_ignored) return 0;
  if (count == 0) {
    // A zero-byte write sets the file's end at the position.
    resize(file, (size_t)end);
    file.written = true;
    file.node->attributes |= DOS_ATTR_ARCHIVE;
    return 0;
  }
  int64_t stored = std::max<int64_t>(0, end - file.position);
  if (stored > 0) {
    if (end > size) resize(file, (size_t)end);
    memcpy(&file.node->bytes[(size_t)file.position], bytes, (size_t)stored);
    file.position = end;
    file.written = true;
    file.node->attributes |= DOS_ATTR_ARCHIVE;
  }
  return (int32_t)stored;
}

int32_t seek(int32_t handle, int32_t offset, uint8_t origin) {
  Machine& m = machine();
  if (origin > DOS_SEEK_END) return fail(DOSERR_INVALID_FUNCTION);
  if (is_device_handle(handle)) return 0;
  auto found = m.files.find(handle);
  if (found == m.files.end()) return fail(DOSERR_INVALID_HANDLE);
  OpenFile& file = found->second;
  int64_t base = origin == DOS_SEEK_SET   ? 0
                 : origin == DOS_SEEK_CUR ? file.position
                                          : (int64_t)file.node->bytes.size();
  int64_t position = base + offset;
  // MS-DOS would move the pointer before the start and report it as a huge
  // DX:AX; here that is refused, since -1 is this interface's failure.
  if (position < 0 || position > INT32_MAX) return fail(DOSERR_SEEK);
  file.position = position;
  return (int32_t)position;
}

int32_t delete_file(const char* text) {
  Path path;
  uint16_t error = parse_path(text, &path);
  if (error) return fail(error);
  if (path.parts.empty()) return fail(DOSERR_ACCESS_DENIED);
  std::shared_ptr<Node> parent = parent_of(path);
  if (!parent) return fail(DOSERR_PATH_NOT_FOUND);
  auto found = parent->children.find(path.parts.back());
  if (found == parent->children.end() || has_wildcard(path.parts.back()))
    return fail(DOSERR_FILE_NOT_FOUND);
  const Node& node = *found->second;
  if (node.is_dir() || (node.attributes & DOS_ATTR_READ_ONLY))
    return fail(DOSERR_ACCESS_DENIED);
  space_of(path.drive).free += (uint32_t)node.bytes.size();
  parent->children.erase(found);
  return 0;
}

int32_t get_attributes(const char* text) {
  Path path;
  uint16_t error = parse_path(text, &path);
  if (error) return fail(error);
  if (path.parts.empty() || !parent_of(path)) return fail(DOSERR_PATH_NOT_FOUND);
  std::shared_ptr<Node> node = lookup(path);
  if (!node || has_wildcard(path.parts.back())) return fail(DOSERR_FILE_NOT_FOUND);
  return node->attributes;
}

int32_t rename(const char* from_text, const char* to_text) {
  Path from;
  Path to;
  uint16_t error = parse_path(from_text, &from);
  if (!error) error = parse_path(to_text, &to);
  if (error) return fail(error);
  if (from.parts.empty() || to.parts.empty()) return fail(DOSERR_ACCESS_DENIED);
  if (from.drive != to.drive) return fail(DOSERR_NOT_SAME_DEVICE);
  std::shared_ptr<Node> from_parent = parent_of(from);
  std::shared_ptr<Node> to_parent = parent_of(to);
  if (!from_parent || !to_parent) return fail(DOSERR_PATH_NOT_FOUND);
  auto found = from_parent->children.find(from.parts.back());
  if (found == from_parent->children.end() || has_wildcard(from.parts.back()))
    return fail(DOSERR_FILE_NOT_FOUND);
  // Onto a name that exists, or of a directory: refused (MS-DOS 4.00 and
  // FreeDOS 2040 alike). Hidden, system and read-only files move with their
  // bits.
  if (has_wildcard(to.parts.back()) || found->second->is_dir() ||
      to_parent->children.count(to.parts.back()) != 0)
    return fail(DOSERR_ACCESS_DENIED);
  std::shared_ptr<Node> node = found->second;
  from_parent->children.erase(found);
  to_parent->children[to.parts.back()] = node;
  return 0;
}

namespace {

// A search for "." or ".." looks for those entries in the directory they
// stand in, rather than for the directory they lead to.
uint16_t parse_search(const std::string& text, Path* path) {
  size_t cut = text.find_last_of("\\:");
  size_t start = cut == std::string::npos ? 0 : cut + 1;
  std::string last = text.substr(start);
  if (last != "." && last != "..") return parse_path(text, path);
  uint16_t error = parse_path(text.substr(0, start) + "X", path);
  if (error == DOSERR_NONE) path->parts.back() = last;
  return error;
}

}  // namespace

int32_t find_first(const char* text, uint8_t attributes) {
  Path path;
  uint16_t error = parse_search(text, &path);
  if (error) return fail(error);
  if (path.parts.empty()) return fail(DOSERR_NO_MORE_FILES);
  std::shared_ptr<Node> dir = parent_of(path);
  if (!dir) return fail(DOSERR_PATH_NOT_FOUND);
  std::string pattern = to_fcb_name(path.parts.back());
  auto matches = [&](const std::string& name, uint8_t entry_attributes) {
    // Hidden, system and directory entries need their bit in the mask; the
    // others (normal, read-only, archive) are always candidates.
    uint8_t special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    if (entry_attributes & special & ~attributes) return false;
    std::string fcb = to_fcb_name(name);
    for (size_t i = 0; i < 11; ++i)
      if (pattern[i] != '?' && pattern[i] != fcb[i]) return false;
    return true;
  };
  // Every directory but the root starts with its "." and ".." entries.
  if (path.parts.size() > 1 &&
      (matches(".", DOS_ATTR_DIRECTORY) || matches("..", DOS_ATTR_DIRECTORY)))
    return 0;
  for (const auto& [name, node] : dir->children)
    if (matches(name, node->attributes)) return 0;
  return fail(DOSERR_NO_MORE_FILES);
}

int32_t current_drive() { return machine().current_drive; }

int32_t current_dir(uint8_t drive, char* buffer) {
  Machine& m = machine();
  int index = drive == 0 ? m.current_drive : drive - 1;
  if (index >= DRIVES || !m.drives[index].present) return fail(DOSERR_INVALID_DRIVE);
  std::string text;
  for (const std::string& part : m.drives[index].current)
    text += (text.empty() ? "" : "\\") + part;
  size_t n = std::min<size_t>(text.size(), DOS_CURDIR_SIZE - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

int32_t truename(const char* text, char* buffer) {
  Machine& m = machine();
  if (m.major < 3) return fail(DOSERR_INVALID_FUNCTION);
  // 60h works on the text alone: the drive must exist, the directories and
  // the name need not.
  std::string given = text;
  bool trailing = ends_after_part(given);
  if (trailing) given.erase(given.find_last_not_of("\\/") + 1);
  Path path;
  uint16_t error = parse_path(given, &path);
  if (error) return fail(error);
  std::string name = truename_of(path);
  if (trailing && !path.parts.empty()) name += "\\";
  if (name.size() >= DOS_TRUENAME_SIZE) return fail(DOSERR_PATH_NOT_FOUND);
  memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}

int32_t drive_entry(uint8_t drive, char* buffer) {
  Machine& m = machine();
  if (m.major < 3 || (m.major == 3 && m.minor < 10)) return fail(DOSERR_INVALID_FUNCTION);
  // LASTDRIVE: E: unless a drive lies beyond it.
  int last = 5;
  for (int d = 0; d < DRIVES; ++d)
    if (m.drives[d].present) last = std::max(last, d + 1);
  if (drive >= last) return fail(DOSERR_INVALID_DRIVE);
  const Drive& d = m.drives[drive];
  Path shown;
  shown.drive = drive;
  uint16_t flags = 0;
  if (d.joined_to >= 0) {
    shown.drive = d.joined_to;
    shown.parts = d.join_dir;
    flags = CDS_PHYSICAL | CDS_JOINED;
  } else if (d.stands_for >= 0 && d.alias == SIM_ALIAS_SUBST) {
    shown.drive = d.stands_for;
    shown.parts = d.base;
    flags = CDS_PHYSICAL | CDS_SUBST;
  } else if (d.present) {
    shown.parts = d.current;
    flags = d.network.empty() ? CDS_PHYSICAL : CDS_NETWORK;
  }
  std::string text = path_text(shown);
  memset(buffer, 0, DOS_DRIVE_ENTRY_PATH_SIZE);
  memcpy(buffer, text.data(),
         std::min<size_t>(text.size(), DOS_DRIVE_ENTRY_PATH_SIZE - 1));
  return flags;
}

int32_t device_info(int32_t handle) {
  Machine& m = machine();
  // A redirected standard handle is a file on the current drive.
  uint16_t redirected = (uint16_t)m.current_drive;
  switch (handle) {
    case 0:
      if (m.stdin_kind == SIM_STDIN_NUL) return DEVINFO_NUL;
      return m.stdin_kind == SIM_STDIN_FILE ? redirected : (uint16_t)DEVINFO_CON;
    case 1:
      return m.stdout_is_file ? redirected : (uint16_t)DEVINFO_CON;
    case 2:
      return DEVINFO_CON;
    case 3:
      return DEVINFO_AUX;
    case 4:
      return DEVINFO_PRN;
  }
  auto found = m.files.find(handle);
  if (found == m.files.end()) return fail(DOSERR_INVALID_HANDLE);
  const OpenFile& file = found->second;
  return (file.written ? 0 : (int)DEVINFO_NOT_WRITTEN) | file.drive;
}

int32_t input_status(int32_t handle) {
  Machine& m = machine();
  if (handle == DOS_STDIN) {
    // NUL is always ready (and reads nothing).
    if (m.stdin_kind == SIM_STDIN_NUL) return 0xFF;
    return stdin_has_keys() ? 0xFF : 0x00;
  }
  if (is_device_handle(handle)) return 0xFF;
  auto found = m.files.find(handle);
  if (found == m.files.end()) return fail(DOSERR_INVALID_HANDLE);
  const OpenFile& file = found->second;
  return file.position < (int64_t)file.node->bytes.size() ? 0xFF : 0x00;
}

uint8_t key_echo() {
  Machine& m = machine();
  if (!stdin_has_keys()) {
    // A console would wait for ever: end the run as Ctrl-C would.
    if (m.stdin_kind == SIM_STDIN_CONSOLE) ctrl_c();
    if (m.stdin_kind == SIM_STDIN_FILE) hang();
    return 0;
  }
  uint8_t key = (uint8_t)m.keys[m.next_key++];
  if (key == 0x03 && m.stdin_kind == SIM_STDIN_CONSOLE) ctrl_c();
  m.out += (char)key;
  return key;
}

namespace {

int32_t copy_out(const std::string& text, char* out, int32_t size) {
  if (size > 0) {
    size_t n = std::min<size_t>(text.size(), (size_t)size - 1);
    memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return (int32_t)text.size();
}

}  // namespace

int32_t command_tail(char* out, int32_t size) {
  return copy_out(machine().command_tail, out, size);
}

int32_t program_path(char* out, int32_t size) {
  const std::string& path = machine().program_path;
  // MS-DOS 2 leaves no path behind the environment.
  if (path.empty() || machine().major < 3) return -1;
  return copy_out(path, out, size);
}

int32_t env_string(int32_t index, char* out, int32_t size) {
  const std::vector<std::string>& env = machine().environment;
  if (index < 0 || (size_t)index >= env.size()) return -1;
  return copy_out(env[(size_t)index], out, size);
}

uint16_t mem_avail() {
  Machine& m = machine();
  uint32_t avail = m.allocated >= m.free_memory ? 0 : m.free_memory - m.allocated;
  return (uint16_t)avail;
}

void* mem_alloc(uint16_t size) {
  Machine& m = machine();
  if (m.allocated + size > m.free_memory) {
    fail(DOSERR_NO_MEMORY);
    return nullptr;
  }
  void* block = malloc(size == 0 ? 1 : size);
  memset(block, JUNK_BYTE, size);
  m.blocks[block] = size;
  m.allocated += size;
  return block;
}

int32_t mem_release(void* block) {
  Machine& m = machine();
  if (block == nullptr) return 0;
  auto found = m.blocks.find(block);
  if (found == m.blocks.end()) {
    // Not a live block: counted for the tests instead of corrupting memory.
    ++m.bad_releases;
    return -1;
  }
  m.allocated -= found->second;
  m.blocks.erase(found);
  free(block);
  return 0;
}

void exit(uint8_t status) { throw SimExit{status}; }

}  // namespace dos
}  // namespace sim
