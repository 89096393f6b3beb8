// State of the simulated MS-DOS, shared by the files of src/system/sim only.
#ifndef QZ_SYSTEM_SIM_SIM_MACHINE_H
#define QZ_SYSTEM_SIM_SIM_MACHINE_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system/sim/sim_control.h"

namespace sim {

enum { DRIVES = 26, FIRST_FILE_HANDLE = 5, DEFAULT_MAX_HANDLES = 20 };
enum : uint16_t { DEFAULT_FREE_MEMORY = 60000 };
// Bytes 80h..FFh of the PSP hold the length byte, the tail and its CR.
enum { MAX_COMMAND_TAIL = 126 };
// What a fresh block is filled with, so that a caller that forgets to clear
// its buffer reads junk rather than the zeros host memory often holds.
enum : uint8_t { JUNK_BYTE = 0xA5 };

// A directory entry; a directory has DOS_ATTR_DIRECTORY and children keyed by
// their folded 8.3 name ("NAME.EXT"), so iteration is in name order.
struct Node {
  uint8_t attributes = 0;
  std::string bytes;
  std::map<std::string, std::shared_ptr<Node>> children;
  bool is_dir() const { return (attributes & DOS_ATTR_DIRECTORY) != 0; }
};

struct Drive {
  bool present = false;
  uint32_t free = 0;
  std::shared_ptr<Node> root;
  std::vector<std::string> current;  // folded components below the root
  bool zero_write_ignored = false;
  // A drive that stands for a directory of another: its root is that
  // directory's node, its space the other drive's.
  int stands_for = -1;            // the other drive, or -1
  std::vector<std::string> base;  // the directory there, folded parts
  SimAlias alias = SIM_ALIAS_MOUNT;
  std::string network;  // 60h's name for its root, when set
  // Joined into a directory of another drive (JOIN): that drive, or -1, and
  // the directory there, folded parts.
  int joined_to = -1;
  std::vector<std::string> join_dir;
};

// An open file. Handles keep their node alive, so a file deleted while open
// does not leave a dangling handle.
struct OpenFile {
  std::shared_ptr<Node> node;
  int drive = 0;
  uint8_t access = DOS_OPEN_READ;
  int64_t position = 0;
  bool written = false;
};

struct Fault {
  SimCall kind;
  int nth;
  uint16_t error;
  bool persistent;
  int seen;
};

struct ShortWrite {
  int nth;
  uint16_t stored;
  int seen;
};

struct Machine {
  Drive drives[DRIVES];
  int current_drive = 0;
  uint8_t major = 5;
  uint8_t oem = 0xFF;  // Microsoft's
  uint8_t build = 0;   // 30h's BL
  uint8_t minor = 0;
  std::string command_tail;
  std::string program_path;
  std::vector<std::string> environment;
  // The country's case table for bytes 80h..FFh: where a byte folds to in
  // a name; a byte that is not here stays as it is.
  std::map<uint8_t, uint8_t> high_fold;

  uint16_t free_memory = DEFAULT_FREE_MEMORY;
  std::map<void*, uint16_t> blocks;
  uint32_t allocated = 0;
  int bad_releases = 0;

  std::map<int32_t, OpenFile> files;  // handles FIRST_FILE_HANDLE and up
  int max_handles = DEFAULT_MAX_HANDLES;

  SimStdin stdin_kind = SIM_STDIN_CONSOLE;
  std::string keys;
  size_t next_key = 0;
  bool stdout_is_file = false;
  std::string out;

  std::vector<Fault> faults;
  std::vector<ShortWrite> short_writes;
  std::vector<SimLogEntry> log;
  uint16_t last_error = DOSERR_NONE;
  // The error the call in progress failed with, for its log entry (a call
  // may also answer -1 without failing, as when there is no program path).
  uint16_t call_error = DOSERR_NONE;
  bool hung = false;
};

Machine& machine();
// The drive whose space a file on `drive` takes: the drive itself, or the
// one it stands for a directory of.
Drive& space_of(int drive);

// A path taken apart: the drive (0 = A) and the folded components from the
// root, "." and ".." already applied.
struct Path {
  int drive = 0;
  std::vector<std::string> parts;
  // Where the path ran through the directory a drive is joined into and was
  // taken onto that drive: the drive and parts it was given with, else -1.
  int given_drive = -1;
  std::vector<std::string> given_parts;
};

// 0, or the MS-DOS error for a path that cannot name anything: a missing or
// invalid drive, an empty last component, ".." above the root. Empty
// components inside the path are skipped.
uint16_t parse_path(const std::string& text, Path* out);
// A component in the 11-byte blank-padded form of a directory entry; "*"
// fills the rest of its part with "?", longer parts are cut to 8 and 3.
std::string to_fcb_name(const std::string& component);
// The 8.3 form of a component: upper case, parts cut to 8 and 3.
std::string fold_name(const std::string& component);
bool has_wildcard(const std::string& name);
// One byte of a name as MS-DOS folds it: a to z, and bytes of 80h and more
// by the country's table.
char fold_char(char c);
// a to z only, as for a drive letter. The simulation keeps its own folds
// rather than the program's text layer, so that a fault there is not
// mirrored by the MS-DOS it is tested on.
char upper_ascii(char c);
// The directory that holds the path's last component, or null when one of
// the directories on the way is missing. Must not be called for the root.
std::shared_ptr<Node> parent_of(const Path& path);
std::shared_ptr<Node> lookup(const Path& path);  // null when missing
std::string path_text(const Path& path);         // "C:\DIR\NAME.EXT"

// Thrown by sys_exit and by MS-DOS's Ctrl-C handling; sim_run catches them.
struct SimExit {
  int status;
};
struct SimCtrlC {};
// Thrown where MS-DOS would wait for ever (01h at the end of redirected
// input); sim_run catches it.
struct SimHang {};

}  // namespace sim

#endif
