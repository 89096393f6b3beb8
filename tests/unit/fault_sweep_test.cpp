// Whole installs on the simulated MS-DOS with a fault at every call. Each
// scenario runs once without faults; its log of N raw calls then gives the
// runs: call k (1 to N+1) fails once, and from there on, with each error
// MS-DOS can give that call; each write to a file or to standard output also
// stores nothing, and part. One function checks every run: the process end,
// the console bytes of the code the failing call should give, the driver, a
// byte-exact copy of CONFIG.SYS, handles and buffers, and every other file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "install/install.h"
#include "machine.h"
#include "sweep_support.h"
#include "system/files.h"
#include "system/runtime.h"

namespace {

const uint8_t ARCHIVE = DOS_ATTR_ARCHIVE;
const char CONFIG_TEXT[] = "FILES=20\r\nBUFFERS=30\r\n";

// ---------------------------------------------------------------------------
// Scenarios

struct Scenario {
  const char* name;
  void (*setup)();  // on top of standard_machine(keys)
  const char* tail;
  std::string keys;
  const char* source_path;  // as the run builds it: code 6 prints it
  const char* dest_path;    // likewise, for codes 2 and 5
  const char* dest_file;    // the same file as sim_list_all names it
  const char* config_path;  // the CONFIG.SYS the run settles on
  const char* backup_path;
  ResultCode outcome;        // without faults
  std::string config_after;  // CONFIG.SYS after the run without faults
};

void fresh_install() { sim_write_file("C:\\CONFIG.SYS", CONFIG_TEXT); }

// The old driver and an old backup are replaced; a Ctrl-Z as the last byte
// goes when CONFIG.SYS is opened in text mode.
void switch_set() {
  sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", "an old driver");
  sim_write_file("C:\\CONFIG.QZ5", "a stale backup");
  sim_write_file("C:\\CONFIG.SYS",
                 "FILES=20\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /X\r\n\x1a");
}

// Standard output is the console here: each text goes out as it is printed.
void switch_cleared() {
  sim_write_file("C:\\CONFIG.SYS", "DEVICE=C:\\QZDEVICE.SYS /B\r\nFILES=20\r\n");
  sim_set_stdout_is_file(false);
}

// No CONFIG.SYS on C:, and COMSPEC names C: too: the user is asked.
void config_created() {}

void second_run() {
  const char line[] = "DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n";
  sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", sample_driver());
  sim_write_file("C:\\CONFIG.SYS", line);
  sim_write_file("C:\\CONFIG.QZ5", line);
}

void onto_itself() {
  sim_mkdir("A:\\INSTALL");
  sim_write_file("A:\\INSTALL\\QZSETUP.EXE", "MZ");
  sim_write_file("A:\\INSTALL\\QZDEVICE.SYS", sample_driver());
  sim_set_program_path("A:\\INSTALL\\QZSETUP.EXE");
  sim_write_file("C:\\CONFIG.SYS", "FILES=20");
}

// MS-DOS 2 gives no program path and no canonical names: the source comes
// from the current directory and the same-file test works on the text.
void onto_itself_dos2() {
  sim_set_version(2, 11);
  sim_set_program_path("");
  sim_write_file("A:\\CONFIG.SYS", "DEVICE=A:\\QZDEVICE.SYS /b\r\n");
}

// The installer's own directory, named in another spelling: the copy must
// see that the target is the driver itself, whatever call fails.
void own_directory_respelled() {
  sim_set_current('C', "\\INSTALLR");
  sim_mkdir("C:\\INSTALLR");
  sim_write_file("C:\\INSTALLR\\QZSETUP.EXE", "MZ");
  sim_write_file("C:\\INSTALLR\\QZDEVICE.SYS", sample_driver());
  sim_set_program_path("C:\\INSTALLR\\QZSETUP.EXE");
  sim_write_file("C:\\CONFIG.SYS", CONFIG_TEXT);
}

void own_directory_respelled_dos2() {
  own_directory_respelled();
  sim_set_version(2, 10);
  sim_set_program_path("");
}

// A switch cleared in place ends right at a Ctrl-Z inside the file, which
// stays there with the bytes behind it.
void ctrl_z_inside_switch_cleared() {
  sim_write_file("C:\\CONFIG.SYS", "DEVICE=C:\\QZDEVICE.SYS /B\r\n\x1aREM tail\r\n");
}

// The old tail behind the Ctrl-Z is longer than what is written over it.
void ctrl_z_inside() {
  sim_write_file("C:\\CONFIG.SYS",
                 std::string("FILES=20\r\n\x1a") +
                     "AN OLD TAIL THAT MS-DOS NEVER READ, LONGER THAN THE NEW LINE\r\n");
}

std::string pattern_bytes(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; i++) bytes.push_back((char)(i * 7 + i / 251));
  return bytes;
}

// C: keeps a file whole through a zero-byte write, as DOSBox's disk images
// do: the longer old driver and the longer old backup are deleted and made
// anew. (Not hidden here: a fault that makes 3Dh report an existing file as
// not found has it created over with the normal attribute.)
void second_run_zero_write_ignored() {
  const char line[] = "DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n";
  sim_set_zero_write_ignored('C', true);
  sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", std::string(3000, '\xAA'));
  sim_write_file("C:\\CONFIG.SYS", line);
  sim_write_file("C:\\CONFIG.QZ5", std::string(line) + "an older, longer backup\r\n");
}

// MS-DOS 2, whose country table folds 82h onto E: C:\INSTALL\x82 is the
// installer's own C:\INSTALLE, which no fold of this program sees. The
// driver is larger than the buffer, so that written onto itself it would
// be lost past the first read.
void own_directory_folded_dos2() {
  sim_set_version(2, 0);
  sim_set_program_path("");
  sim_set_fold(0x82, 'E');
  sim_set_free_memory(1000);
  sim_set_current('C', "\\INSTALLE");
  sim_mkdir("C:\\INSTALLE");
  sim_write_file("C:\\INSTALLE\\QZSETUP.EXE", "MZ");
  sim_write_file("C:\\INSTALLE\\QZDEVICE.SYS", pattern_bytes(2500));
  sim_write_file("C:\\CONFIG.SYS", CONFIG_TEXT);
}

// 1000 bytes of memory: the 2500-byte driver takes three reads and writes.
void driver_larger_than_buffer() {
  sim_set_free_memory(1000);
  sim_write_file("A:\\QZDEVICE.SYS", pattern_bytes(2500));
  sim_write_file("C:\\CONFIG.SYS", CONFIG_TEXT);
}

// A CONFIG.SYS that does not fit the buffer with room for " /B" is left
// alone, after the backup, through the read loop that finds it too large;
// the final Ctrl-Z that the text open cut is put back.
void config_too_large() {
  sim_set_free_memory(1000);
  std::string text;
  while (text.size() < 1200) text += "REM a line ending in a lone line feed\n";
  sim_write_file("C:\\CONFIG.SYS", text + "\x1a");
}

// An old driver of the driver's length that differs in its last byte, in a
// buffer too small for either: the comparison reads both in halves to the
// end before the target is emptied.
void old_driver_of_the_same_length() {
  sim_set_free_memory(1000);
  std::string old_driver = pattern_bytes(2500);
  old_driver.back() ^= 1;
  sim_write_file("A:\\QZDEVICE.SYS", pattern_bytes(2500));
  sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", old_driver);
  sim_write_file("C:\\CONFIG.SYS", CONFIG_TEXT);
}

// E: is a second name of the installer's directory that 60h does not see
// through, as a second mount of a host directory in DOSBox: the names
// differ, the bytes are the same, and the driver, larger than the buffer,
// must survive.
void own_directory_as_another_drive() {
  sim_set_free_memory(1000);
  sim_mkdir("C:\\INSTALL");
  sim_write_file("C:\\INSTALL\\QZSETUP.EXE", "MZ");
  sim_write_file("C:\\INSTALL\\QZDEVICE.SYS", pattern_bytes(2500));
  sim_set_program_path("C:\\INSTALL\\QZSETUP.EXE");
  sim_add_alias_drive('E', "C:\\INSTALL", SIM_ALIAS_MOUNT);
  sim_write_file("C:\\CONFIG.SYS", CONFIG_TEXT);
}

// Enhanced DR-DOS reads a hidden DCONFIG.SYS; the new line goes in front of
// its EXIT, where the kernel reads it, so the part of the file behind the
// insertion is rewritten. (No CONFIG.SYS beside it: a search of DCONFIG.SYS
// made to answer "not found" would rightly go on to that one.)
void dconfig_alone() {
  sim_set_oem(0xEE);
  sim_write_file("C:\\DCONFIG.SYS", "FILES=20\r\nEXIT\r\nREM never read\r\n",
                 DOS_ATTR_HIDDEN | ARCHIVE);
}

const Scenario SCENARIOS[] = {
    {"fresh install", fresh_install, "C:\\DRIVERS /B", "", "A:\\QZDEVICE.SYS",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS",
     "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nBUFFERS=30\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"},
    {"switch set, trailing Ctrl-Z", switch_set, "c:\\drivers\\ /b", "",
     "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS",
     "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /B /X\r\n"},
    {"switch cleared, console output", switch_cleared, "C:\\ /-B", "", "A:\\QZDEVICE.SYS",
     "C:\\QZDEVICE.SYS", "C:\\QZDEVICE.SYS", "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "DEVICE=C:\\QZDEVICE.SYS   \r\nFILES=20\r\n"},
    {"CONFIG.SYS created", config_created, "C:\\DRIVERS", "n1CY", "A:\\QZDEVICE.SYS",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS",
     "C:\\CONFIG.QZ5", RC_OK, "\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS\r\n"},
    {"second run", second_run, "C:\\DRIVERS /B", "", "A:\\QZDEVICE.SYS",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS",
     "C:\\CONFIG.QZ5", RC_OK, "DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"},
    {"driver onto itself", onto_itself, "a:\\install\\..\\install /B", "",
     "A:\\INSTALL\\QZDEVICE.SYS", "A:\\INSTALL\\..\\INSTALL\\QZDEVICE.SYS",
     "A:\\INSTALL\\QZDEVICE.SYS", "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nDEVICE = A:\\INSTALL\\..\\INSTALL\\QZDEVICE.SYS /B\r\n"},
    {"driver onto itself, MS-DOS 2", onto_itself_dos2, "A:\\. /-B", "",
     "A:\\QZDEVICE.SYS", "A:\\.\\QZDEVICE.SYS", "A:\\QZDEVICE.SYS", "A:\\CONFIG.SYS",
     "A:\\CONFIG.QZ5", RC_OK, "DEVICE=A:\\QZDEVICE.SYS   \r\n"},
    {"destination is the installer's directory in another spelling",
     own_directory_respelled, "c:\\installr\\..\\INSTALLR\\. /B", "",
     "C:\\INSTALLR\\QZDEVICE.SYS", "C:\\INSTALLR\\..\\INSTALLR\\.\\QZDEVICE.SYS",
     "C:\\INSTALLR\\QZDEVICE.SYS", "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nBUFFERS=30\r\nDEVICE = C:\\INSTALLR\\..\\INSTALLR\\.\\QZDEVICE.SYS "
     "/B\r\n"},
    {"the same, MS-DOS 2", own_directory_respelled_dos2,
     "c:\\installr\\..\\INSTALLR\\. /B", "", "C:\\INSTALLR\\QZDEVICE.SYS",
     "C:\\INSTALLR\\..\\INSTALLR\\.\\QZDEVICE.SYS", "C:\\INSTALLR\\QZDEVICE.SYS",
     "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nBUFFERS=30\r\nDEVICE = C:\\INSTALLR\\..\\INSTALLR\\.\\QZDEVICE.SYS "
     "/B\r\n"},
    {"switch cleared before a Ctrl-Z inside CONFIG.SYS", ctrl_z_inside_switch_cleared,
     "C:\\DRIVERS /-B", "", "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "DEVICE=C:\\QZDEVICE.SYS   \r\n\x1aREM tail\r\n"},
    {"Ctrl-Z inside CONFIG.SYS", ctrl_z_inside, "C:\\DRIVERS /-B", "", "A:\\QZDEVICE.SYS",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS",
     "C:\\CONFIG.QZ5", RC_OK, "FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS\r\n\x1a"},
    {"driver larger than the buffer", driver_larger_than_buffer, "C:\\DRIVERS /B", "",
     "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS",
     "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nBUFFERS=30\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"},
    {"second run, zero-byte write ignored", second_run_zero_write_ignored,
     "C:\\DRIVERS /B", "", "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"},
    {"the installer's directory through a country's fold, MS-DOS 2",
     own_directory_folded_dos2, "C:\\INSTALL\x82 /B", "", "C:\\INSTALLE\\QZDEVICE.SYS",
     "C:\\INSTALL\x82\\QZDEVICE.SYS", "C:\\INSTALLE\\QZDEVICE.SYS", "C:\\CONFIG.SYS",
     "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nBUFFERS=30\r\nDEVICE = C:\\INSTALL\x82\\QZDEVICE.SYS /B\r\n"},
    {"old driver of the same length", old_driver_of_the_same_length, "C:\\DRIVERS /B", "",
     "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS",
     "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nBUFFERS=30\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n"},
    {"the installer's directory as another drive", own_directory_as_another_drive,
     "E:\\ /B", "", "C:\\INSTALL\\QZDEVICE.SYS", "E:\\QZDEVICE.SYS",
     "C:\\INSTALL\\QZDEVICE.SYS", "C:\\CONFIG.SYS", "C:\\CONFIG.QZ5", RC_OK,
     "FILES=20\r\nBUFFERS=30\r\nDEVICE = E:\\QZDEVICE.SYS /B\r\n"},
    {"CONFIG.SYS too large", config_too_large, "C:\\DRIVERS /B", "", "A:\\QZDEVICE.SYS",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS",
     "C:\\CONFIG.QZ5", RC_NO_MEMORY, ""},
    {"hidden DCONFIG.SYS ending in EXIT, Enhanced DR-DOS", dconfig_alone,
     "C:\\DRIVERS /B", "", "A:\\QZDEVICE.SYS", "C:\\DRIVERS\\QZDEVICE.SYS",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DCONFIG.SYS", "C:\\DCONFIG.QZ5", RC_OK,
     "FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\nEXIT\r\nREM never read\r\n"},
};

void start_machine(const Scenario& s) {
  standard_machine(s.keys);
  s.setup();
  sim_set_command_tail(s.tail);
}

// `path` with its extension replaced.
std::string with_extension(const std::string& path, const char* extension) {
  return path.substr(0, path.rfind('.') + 1) + extension;
}

// The new file that takes CONFIG.SYS's place: a copy of it to edit, or
// where there is none (`made`), the file made to become it.
std::string config_new_path(const Scenario& s, bool made) {
  return with_extension(s.config_path, made ? "QZC" : "QZN");
}

// ---------------------------------------------------------------------------
// What each call of the run is for

enum Act {
  ACT_INERT,  // cannot fail, or its failure leaves the run as it was
  ACT_CONSOLE,
  // MS-DOS 2: the source directory from 47h; without it the driver is
  // looked for at the root of the current drive
  ACT_SOURCE_DIR,
  ACT_FIND_DRIVER,
  ACT_FIND_DEST,
  ACT_SEARCH_CONFIG,
  // copy_file, of the driver or of CONFIG.SYS to its backup
  ACT_OPEN_SOURCE,
  ACT_SAME_FILE,
  ACT_OPEN_TARGET,
  // a seek of an old target (its length, its start for the comparison and
  // for the emptying, the one that sees whether it was cut), the zero-byte
  // write that empties it
  ACT_EMPTY_TARGET,
  ACT_READ_TARGET,    // the old target's bytes, compared with the source's
  ACT_REMAKE_TARGET,  // a target the write left whole: its attributes, close, delete
  ACT_CREATE_TARGET,
  ACT_COPY_ALLOC,
  ACT_SEEK_SOURCE,  // back to its start, for the comparison and after it
  ACT_COPY_READ,
  ACT_COPY_WRITE,
  ACT_COPY_CLOSE,
  // the new file that replaces a file whole (the driver, CONFIG.SYS)
  ACT_REMOVE_NEW,  // a leftover of that name deleted first
  ACT_OPEN_NEW,    // an open that creates it where it is not found
  ACT_NEW_BITS,    // 43h/00h of the file it will replace, for its bits
  ACT_CREATE_NEW,
  ACT_CLOSE_NEW,
  ACT_DELETE_OLD,  // the old file deleted once the new one is on the disk
  ACT_RENAME,
  ACT_DROP_NEW,  // the new file deleted after a failure, or as not needed
  // update_config_sys
  ACT_OPEN_CONFIG,     // the new file in text mode, or CONFIG.SYS to cut its Ctrl-Z
  ACT_PREPARE_CONFIG,  // the text open's cut of a final Ctrl-Z
  ACT_UPDATE_ALLOC,
  ACT_REWIND,
  ACT_READ_CONFIG,
  ACT_SEEK_CONFIG,
  ACT_WRITE_CONFIG,
  ACT_CLOSE_CONFIG,
};

enum Phase { PREPARE, CHECK, COPY, LOCATE, BACKUP, UPDATE };

struct Call {
  SimLogEntry entry;
  Phase phase;
  Act act;
  bool copying;  // in the update: a call of the copy into the new file
};

bool is_standard_handle(int32_t handle) { return handle >= 0 && handle <= 4; }

bool is_console(const SimLogEntry& e) {
  switch (e.kind) {
    case SIM_DEVICE_INFO:
    case SIM_INPUT_STATUS:
    case SIM_KEY_ECHO:
      return true;
    case SIM_WRITE:
    case SIM_READ:
      return is_standard_handle(e.handle);
    default:
      return false;
  }
}

// One step of a copy, told by its calls and by the handles the target and
// the new file were opened or created with. `new_file`: the file a copy
// that replaces the target whole writes (empty for a copy in place). In
// place, `remaking`: between the attributes of a target that the zero-byte
// write left whole and its creation anew.
struct CopySteps {
  std::string new_file;
  bool remaking = false;
  int32_t target = -1;
  int32_t new_handle = -1;
  bool new_made = false;
};

// The calls on the new file and the replacement, or ACT_INERT for the
// others.
Act new_file_act(const SimLogEntry& e, const std::string& target, CopySteps* c) {
  if (c->new_file.empty()) return ACT_INERT;
  if (e.path == c->new_file) {
    switch (e.kind) {
      case SIM_DELETE:
        return c->new_made ? ACT_DROP_NEW : ACT_REMOVE_NEW;
      case SIM_CREATE:
        c->new_made = true;
        c->new_handle = e.result;
        return ACT_CREATE_NEW;
      case SIM_RENAME:
        return ACT_RENAME;
      case SIM_OPEN:
        return ACT_OPEN_NEW;
      case SIM_GET_ATTRIBUTES:  // a leftover's, for the bits of a file gone
        return ACT_NEW_BITS;
      default:
        return ACT_INERT;
    }
  }
  if (e.kind == SIM_GET_ATTRIBUTES && !c->new_made) return ACT_NEW_BITS;
  if (e.kind == SIM_DELETE && e.path == target && c->new_made) return ACT_DELETE_OLD;
  if (e.handle >= 0 && e.handle == c->new_handle) {
    if (e.kind == SIM_WRITE) return ACT_COPY_WRITE;
    if (e.kind == SIM_CLOSE) {
      c->new_handle = -1;
      return ACT_CLOSE_NEW;
    }
  }
  return ACT_INERT;
}

Act copy_act(const SimLogEntry& e, const std::string& target, CopySteps* c) {
  Act replacing = new_file_act(e, target, c);
  if (replacing != ACT_INERT) return replacing;
  if (e.kind == SIM_GET_ATTRIBUTES) c->remaking = true;
  if (c->remaking && e.kind != SIM_CREATE) return ACT_REMAKE_TARGET;
  bool on_target = e.handle >= 0 && e.handle == c->target;
  switch (e.kind) {
    case SIM_OPEN:
      if (e.path != target) return ACT_OPEN_SOURCE;
      if (e.result >= 0) c->target = e.result;
      return ACT_OPEN_TARGET;
    case SIM_TRUENAME:
    case SIM_CURRENT_DIR:
      return ACT_SAME_FILE;
    case SIM_CREATE:
      c->remaking = false;
      c->target = e.result;
      return ACT_CREATE_TARGET;
    case SIM_SEEK:
      return on_target ? ACT_EMPTY_TARGET : ACT_SEEK_SOURCE;
    case SIM_MEM_ALLOC:
      return ACT_COPY_ALLOC;
    case SIM_READ:
      return on_target ? ACT_READ_TARGET : ACT_COPY_READ;
    case SIM_WRITE:
      return e.count == 0 ? ACT_EMPTY_TARGET : ACT_COPY_WRITE;
    case SIM_CLOSE:
      // A handle number is given out again: the compared target's is done.
      if (on_target) c->target = -1;
      return ACT_COPY_CLOSE;
    default:
      return ACT_INERT;
  }
}

// update_config_sys after the backup: CONFIG.SYS copied into its new file
// (or, with none to copy, the new file made), the edit of the new file,
// then its replacement of CONFIG.SYS, or, where nothing changed, its delete
// and the cut of CONFIG.SYS's final Ctrl-Z.
enum UpdateStep { COPYING, EDITING, FINISHING };

struct UpdateSteps {
  UpdateStep step = COPYING;
  CopySteps copy;
  bool copying = false;  // CONFIG.SYS was opened to be copied
  bool failed = false;   // the edit fails without a fault
  bool allocated = false;
  bool rewound = false;
};

Act update_act(const SimLogEntry& e, const std::string& config, UpdateSteps* u) {
  if (u->step == COPYING) {
    Act act = copy_act(e, u->copy.new_file, &u->copy);
    if (act == ACT_OPEN_SOURCE && e.result >= 0) u->copying = true;
    // The copy ends with its buffer's release; a new file made with nothing
    // to copy is edited from its creation.
    bool made = act == ACT_CREATE_NEW && !u->copying;
    if (e.kind == SIM_MEM_RELEASE || made) {
      u->step = EDITING;
      u->copy.new_handle = -1;
    }
    return act;
  }
  if (u->step == FINISHING) {
    Act act = new_file_act(e, config, &u->copy);
    if (act != ACT_INERT) return act;
    switch (e.kind) {
      case SIM_OPEN:
        return ACT_OPEN_CONFIG;
      case SIM_SEEK:
      case SIM_READ:
      case SIM_WRITE:
        return ACT_PREPARE_CONFIG;
      default:
        return ACT_INERT;
    }
  }
  switch (e.kind) {
    case SIM_OPEN:
      return ACT_OPEN_CONFIG;
    case SIM_MEM_ALLOC:
      u->allocated = true;
      return ACT_UPDATE_ALLOC;
    case SIM_SEEK:
      if (!u->allocated) return ACT_PREPARE_CONFIG;
      if (!u->rewound) {
        u->rewound = true;
        return ACT_REWIND;
      }
      return ACT_SEEK_CONFIG;
    case SIM_READ:
      return u->allocated ? ACT_READ_CONFIG : ACT_PREPARE_CONFIG;
    case SIM_WRITE:
      return u->allocated ? ACT_WRITE_CONFIG : ACT_PREPARE_CONFIG;
    case SIM_CLOSE:
      // After an edit that failed, its close cannot fail it again.
      u->step = FINISHING;
      return u->failed ? ACT_INERT : ACT_CLOSE_CONFIG;
    default:
      return ACT_INERT;
  }
}

std::vector<Call> annotate(const std::vector<SimLogEntry>& log, const Scenario& s,
                           bool made) {
  std::vector<Call> calls;
  Phase phase = PREPARE;
  int finds = 0;
  CopySteps copy, backup;
  copy.new_file = with_extension(s.dest_path, "QZN");
  UpdateSteps update;
  update.copy.new_file = config_new_path(s, made);
  update.failed = s.outcome != RC_OK;
  for (const SimLogEntry& e : log) {
    // The steps follow one another in a fixed order; each begins with a
    // call of its own kind.
    if (e.kind == SIM_FIND_FIRST && phase == PREPARE) phase = CHECK;
    if (e.kind == SIM_OPEN && phase == CHECK) phase = COPY;
    if (e.kind == SIM_FIND_FIRST && phase == COPY) phase = LOCATE;
    if (e.kind == SIM_OPEN && phase == LOCATE) phase = BACKUP;
    if (e.kind == SIM_OPEN && phase == BACKUP && e.path == s.config_path &&
        !calls.empty() && calls.back().phase == BACKUP)
      phase = UPDATE;

    Act act = ACT_INERT;
    if (is_console(e)) {
      act = ACT_CONSOLE;
    } else if (phase == PREPARE && e.kind == SIM_CURRENT_DIR) {
      std::string source = s.source_path;
      bool at_root = source.find('\\') == 2 && source.find('\\', 3) == std::string::npos;
      act = at_root ? ACT_INERT : ACT_SOURCE_DIR;
    } else if (phase == CHECK && e.kind == SIM_FIND_FIRST) {
      act = ++finds == 1 ? ACT_FIND_DRIVER : ACT_FIND_DEST;
    } else if (phase == COPY) {
      act = copy_act(e, s.dest_path, &copy);
    } else if (phase == LOCATE && e.kind == SIM_FIND_FIRST) {
      act = ACT_SEARCH_CONFIG;
    } else if (phase == BACKUP) {
      act = copy_act(e, s.backup_path, &backup);
    } else if (phase == UPDATE) {
      bool copying = update.step == COPYING;
      calls.push_back({e, phase, update_act(e, s.config_path, &update), copying});
      continue;
    }
    calls.push_back({e, phase, act, false});
  }
  return calls;
}

// ---------------------------------------------------------------------------
// The oracle: the code a failing call should give

enum How { FAILS, STORES_NOTHING, STORES_PART };
const int NO_EFFECT = -1;

// Whether a path needs the current directory of its drive (47h) to be made
// canonical without 60h.
bool needs_current_dir(const std::string& path) {
  size_t at = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  return at >= path.size() || (path[at] != '\\' && path[at] != '/');
}

// copy_file's own code for a failure of one of its calls. A failed 60h falls
// back on folding the name here, which needs 47h for a relative one; names
// that then cannot tell leave it to the bytes, as names that differ do.
// Failing from here on, the first call of that comparison, a seek of the
// target, fails too.
int copy_code(const SimLogEntry& e, Act act, How how, bool from_here) {
  switch (act) {
    case ACT_SAME_FILE:
      if (e.kind == SIM_CURRENT_DIR) return from_here ? RC_OPEN_TARGET : NO_EFFECT;
      return from_here && needs_current_dir(e.path) ? RC_OPEN_TARGET : NO_EFFECT;
    case ACT_OPEN_SOURCE:
      return RC_OPEN_SOURCE;
    case ACT_OPEN_TARGET:
    case ACT_READ_TARGET:
    case ACT_REMAKE_TARGET:
    case ACT_CREATE_TARGET:
      return RC_OPEN_TARGET;
    case ACT_EMPTY_TARGET:
      return how == FAILS ? RC_OPEN_TARGET : NO_EFFECT;
    case ACT_COPY_ALLOC:
      return RC_NO_MEMORY;
    case ACT_SEEK_SOURCE:
    case ACT_COPY_READ:
      return RC_READ_FAILED;
    case ACT_COPY_WRITE:
      return how == STORES_NOTHING ? RC_DISK_FULL : RC_WRITE_FAILED;
    // The new file is written whole or not at all: a close that fails is
    // one whose data may not be on the disk.
    case ACT_CLOSE_NEW:
      return RC_WRITE_FAILED;
    case ACT_REMOVE_NEW:
    case ACT_OPEN_NEW:
    case ACT_NEW_BITS:
    case ACT_CREATE_NEW:
    case ACT_DELETE_OLD:
    case ACT_RENAME:
      return RC_OPEN_TARGET;
    default:  // other closes are not checked, nor the delete of a new file
      return NO_EFFECT;
  }
}

// The backup tells its failures as a CONFIG.SYS that cannot be modified,
// except lack of memory and of disk space. A CONFIG.SYS the backup could not
// open that then opens is not edited unsaved: 10 as well.
int backup_code(int copy) {
  if (copy == RC_NO_MEMORY || copy == RC_DISK_FULL || copy == NO_EFFECT) return copy;
  return RC_CONFIG_FAILED;
}

// The edit of the new file and its replacement of CONFIG.SYS.
int update_code(Act act, How how, uint32_t count) {
  switch (act) {
    case ACT_UPDATE_ALLOC:
      return RC_NO_MEMORY;
    case ACT_REWIND:  // its result is not looked at: the open left the position at 0
    case ACT_DROP_NEW:
      return NO_EFFECT;
    case ACT_WRITE_CONFIG:
      // A piece of two bytes is the CR LF of a line feed: half of it stores
      // none of the caller's bytes, which is a full disk too.
      if (how == STORES_PART && count == 2) return RC_DISK_FULL;
      return how == STORES_NOTHING ? RC_DISK_FULL : RC_CONFIG_FAILED;
    default:  // every other call on the new file, CONFIG.SYS and its replacement
      return RC_CONFIG_FAILED;
  }
}

// Calls that find nothing where there is nothing, and the run goes on: the
// open of a target that may not be there, the delete of a leftover new
// file, the bits of a file the new one replaces, its delete. "Not found"
// goes on; any other error fails them.
bool goes_on_when_missing(Act act) {
  return act == ACT_OPEN_TARGET || act == ACT_REMOVE_NEW || act == ACT_OPEN_NEW ||
         act == ACT_NEW_BITS || act == ACT_DELETE_OLD;
}

int effect(const Call& call, How how, uint16_t error, bool from_here) {
  if (how == FAILS) {
    bool goes_on = goes_on_when_missing(call.act);
    // An old file that is there, yet not found by its delete: the rename
    // onto it is refused, as the delete's own failure would have been.
    bool old_there = call.act == ACT_DELETE_OLD && call.entry.result >= 0;
    if (goes_on && error == DOSERR_FILE_NOT_FOUND && !old_there) return NO_EFFECT;
    // Any other call that failed without the fault too fails the same way.
    if (!goes_on && call.entry.result == -1) return NO_EFFECT;
  }
  switch (call.phase) {
    case PREPARE:
      return call.act == ACT_SOURCE_DIR ? RC_NO_DRIVER : NO_EFFECT;
    case CHECK:
      return call.act == ACT_FIND_DRIVER ? RC_NO_DRIVER : RC_BAD_DESTINATION;
    case COPY:
      return copy_code(call.entry, call.act, how, from_here);
    case LOCATE:
      // A failed search finds nothing: the drive question follows, and the
      // keys have all been used by then.
      return call.act == ACT_SEARCH_CONFIG ? RC_ABORTED : NO_EFFECT;
    case BACKUP:
      return backup_code(copy_code(call.entry, call.act, how, from_here));
    case UPDATE:
      if (call.act == ACT_CONSOLE || call.act == ACT_INERT) return NO_EFFECT;
      // The copy into the new file fails as the backup does.
      if (call.copying)
        return backup_code(copy_code(call.entry, call.act, how, from_here));
      return update_code(call.act, how, call.entry.count);
    default:
      return NO_EFFECT;
  }
}

// What MS-DOS can answer each call with. The first error is also what the
// other calls of that kind get in a run that fails from some call on.
std::vector<uint16_t> errors_of(SimCall kind) {
  switch (kind) {
    case SIM_OPEN:
      return {DOSERR_ACCESS_DENIED, DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND,
              DOSERR_TOO_MANY_OPEN};
    case SIM_CREATE:
      return {DOSERR_ACCESS_DENIED, DOSERR_PATH_NOT_FOUND, DOSERR_TOO_MANY_OPEN};
    case SIM_READ:
    case SIM_WRITE:
      return {DOSERR_GENERAL_FAILURE, DOSERR_ACCESS_DENIED, DOSERR_INVALID_HANDLE};
    case SIM_SEEK:
    case SIM_CLOSE:
    case SIM_DEVICE_INFO:
    case SIM_INPUT_STATUS:
      return {DOSERR_INVALID_HANDLE};
    case SIM_DELETE:
      return {DOSERR_ACCESS_DENIED, DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND};
    case SIM_FIND_FIRST:
      return {DOSERR_NO_MORE_FILES, DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND};
    case SIM_TRUENAME:
      return {DOSERR_PATH_NOT_FOUND, DOSERR_FILE_NOT_FOUND};
    // "Not found" last: from some call on, a file that is there is not
    // reported missing.
    case SIM_GET_ATTRIBUTES:
      return {DOSERR_PATH_NOT_FOUND, DOSERR_FILE_NOT_FOUND};
    case SIM_RENAME:
      return {DOSERR_ACCESS_DENIED, DOSERR_FILE_NOT_FOUND, DOSERR_PATH_NOT_FOUND};
    case SIM_CURRENT_DIR:
      return {DOSERR_INVALID_DRIVE};
    case SIM_MEM_ALLOC:
      return {DOSERR_NO_MEMORY};
    // 52h itself cannot fail: the read of a drive's structure gives -1 only
    // where there is nothing to read (before 3.1, past LASTDRIVE), and then
    // nothing is refused for it.
    default:  // version, current drive, key, startup data, memory figures, exit
      return {};
  }
}

// 44h on the standard handles, which MS-DOS opened for the process, has
// nothing to fail on for good; a single failure is still tried. Were both to
// fail for ever, the end of redirected input could never be seen and a
// question would be asked without end.
bool fails_from_here(SimCall kind) {
  return !errors_of(kind).empty() && kind != SIM_DEVICE_INFO && kind != SIM_INPUT_STATUS;
}

enum Mode { ONCE, FROM_HERE, STORE_NOTHING, STORE_PART, ONCE_AND_CLEANUP };
const char* const MODE_NAMES[] = {"once", "from here on", "stores nothing", "stores part",
                                  "once, and the cleanup delete"};

struct Fault {
  Mode mode;
  size_t call;     // index into the fault-free log; its size: never reached
  uint16_t error;  // FAILS modes
  uint16_t delete_error;
};

struct Baseline {
  std::vector<Call> calls;
  std::vector<SimEntry> before, after;
  std::vector<std::string> texts;  // console text per code, 0: success
  int questions = 0;
};

ResultCode expected_code(const Scenario& s, const Baseline& b, const Fault& f) {
  if (f.call >= b.calls.size()) return s.outcome;
  const Call& call = b.calls[f.call];
  int code = NO_EFFECT;
  if (f.mode == FROM_HERE) {
    // The first call from here on whose failure matters decides: the calls
    // before it failed to no effect, so the run went on as without them.
    for (size_t j = f.call; j < b.calls.size() && code == NO_EFFECT; j++) {
      SimCall kind = b.calls[j].entry.kind;
      if (!fails_from_here(kind)) continue;
      uint16_t error = kind == call.entry.kind ? f.error : errors_of(kind)[0];
      code = effect(b.calls[j], FAILS, error, true);
    }
  } else {
    How how = f.mode == STORE_NOTHING ? STORES_NOTHING
              : f.mode == STORE_PART  ? STORES_PART
                                      : FAILS;
    code = effect(call, how, f.error, false);
  }
  if (f.mode == ONCE_AND_CLEANUP && code == NO_EFFECT) {
    // The run went on as without the fault, so the delete that fails is the
    // next one of the install itself: a leftover new file's, an old file's
    // in its replacement, a target made anew. A backup whose open the fault
    // turned into a creation is not made anew.
    const Call& call = b.calls[f.call];
    bool created = call.act == ACT_OPEN_TARGET && call.phase == BACKUP &&
                   f.error == DOSERR_FILE_NOT_FOUND;
    for (size_t j = f.call + 1; j < b.calls.size(); j++) {
      if (b.calls[j].entry.kind != SIM_DELETE) continue;
      if (created && b.calls[j].phase == call.phase) continue;
      code = effect(b.calls[j], FAILS, f.delete_error, false);
      break;
    }
  }
  return code == NO_EFFECT ? s.outcome : (ResultCode)code;
}

int nth_of_kind(const Baseline& b, size_t index) {
  int n = 0;
  for (size_t i = 0; i <= index && i < b.calls.size(); i++)
    if (b.calls[i].entry.kind == b.calls[index].entry.kind) n++;
  return n;
}

int count_before(const Baseline& b, size_t index, SimCall kind) {
  int n = 0;
  for (size_t i = 0; i < index && i < b.calls.size(); i++)
    if (b.calls[i].entry.kind == kind) n++;
  return n;
}

void arm(const Baseline& b, const Fault& f) {
  if (f.call >= b.calls.size()) {
    sim_fail_call(SIM_ANY, (int)b.calls.size() + 1, DOSERR_GENERAL_FAILURE);
    return;
  }
  SimCall kind = b.calls[f.call].entry.kind;
  int nth = nth_of_kind(b, f.call);
  switch (f.mode) {
    case ONCE:
      sim_fail_call(kind, nth, f.error);
      break;
    case ONCE_AND_CLEANUP:
      sim_fail_call(kind, nth, f.error);
      sim_fail_call(SIM_DELETE, count_before(b, f.call, SIM_DELETE) + 1, f.delete_error);
      break;
    case FROM_HERE:
      sim_fail_call(kind, nth, f.error, true);
      for (int other = SIM_ANY + 1; other < SIM_CALL_KINDS; other++) {
        SimCall k = (SimCall)other;
        if (k == kind || !fails_from_here(k)) continue;
        sim_fail_call(k, count_before(b, f.call, k) + 1, errors_of(k)[0], true);
      }
      break;
    case STORE_NOTHING:
    case STORE_PART:
      sim_short_write(
          nth, f.mode == STORE_NOTHING ? 0 : (uint16_t)(b.calls[f.call].entry.count / 2));
      break;
  }
}

// ---------------------------------------------------------------------------
// The console: what the run meant to show, and whether it is the questions
// followed by the texts of one code

const int HOLE = -1;  // a byte of a write to standard output that failed

// Rebuilt from the log: each write to standard output gives what it stored
// (taken from the console bytes) and a hole for every byte it did not; each
// key read gives its echo. Empty `problem` when the bytes add up.
std::vector<int> intended_output(const std::string& keys, std::string* problem) {
  const std::string& out = sim_stdout();
  std::vector<int> intended;
  size_t at = 0;
  size_t key = 0;
  for (const SimLogEntry& e : sim_log()) {
    if (e.kind == SIM_KEY_ECHO && key < keys.size()) {
      if (at >= out.size() || out[at] != keys[key]) *problem = "key echo missing";
      intended.push_back((unsigned char)keys[key++]);
      at++;
    } else if (e.kind == SIM_WRITE && e.handle == DOS_STDOUT) {
      size_t stored = e.result < 0 ? 0 : (size_t)e.result;
      for (size_t i = 0; i < stored && at < out.size(); i++)
        intended.push_back((unsigned char)out[at++]);
      for (size_t i = stored; i < e.count; i++) intended.push_back(HOLE);
    }
  }
  if (at != out.size()) *problem = "console bytes that no call wrote";
  return intended;
}

// '\x01' in a literal stands for any byte (the drive letter).
bool matches_at(const std::vector<int>& out, size_t at, const std::string& literal) {
  if (at + literal.size() > out.size()) return false;
  for (size_t i = 0; i < literal.size(); i++) {
    int c = out[at + i];
    if (c != HOLE && literal[i] != '\x01' && c != (unsigned char)literal[i]) return false;
  }
  return true;
}

const char* const QUESTIONS[] = {
    "\r\nDo you wish to activate security? [Y,N,Q] ",
    "\r\nWhat drive is your CONFIG.SYS located on? [C,D,etc.] ",
    "\r\nConfig.sys was not found on drive '\x01'"
    "\r\n'Y' Create Config.sys, 'N' Change Drive, 'ESC' Quit",
};
const char INVALID_DRIVE[] = "\r\nInvalid drive!\r\n";

// Whether out[at..] is up to `left` questions (each with its echoed key, or
// none at the end of input, and a line end) and then exactly `texts`.
bool questions_then(const std::vector<int>& out, size_t at, int left,
                    const std::string& texts) {
  if (out.size() - at == texts.size() && matches_at(out, at, texts)) return true;
  if (left == 0) return false;
  for (const char* question : QUESTIONS) {
    std::string q = question;
    if (!matches_at(out, at, q)) continue;
    size_t key = at + q.size();
    if (key < out.size() && out[key] != HOLE && matches_at(out, key + 1, "\r\n") &&
        questions_then(out, key + 3, left - 1, texts))
      return true;
    if (matches_at(out, key, "\r\n") && questions_then(out, key + 2, left - 1, texts))
      return true;
  }
  if (matches_at(out, at, INVALID_DRIVE) &&
      questions_then(out, at + sizeof INVALID_DRIVE - 1, left - 1, texts))
    return true;
  return false;
}

// ---------------------------------------------------------------------------
// The one check of every run

struct Outcome {
  std::string violation;        // empty when every invariant holds
  bool cleanup_failed = false;  // the delete of a half-written file failed too
  int handles_left = 0;         // closes that failed: MS-DOS closes them at exit
  bool console_lost = false;    // a write to standard output failed or was short
};

// A file the run may write keeps its attributes; MS-DOS only adds the
// archive bit, and a file it creates has that alone.
bool attributes_kept(const SimEntry* before, const SimEntry& after) {
  if (before == nullptr) return after.attributes == ARCHIVE;
  return (after.attributes & ~ARCHIVE) == (before->attributes & ~ARCHIVE);
}

std::string without_final_ctrl_z(const std::string& bytes) {
  if (!bytes.empty() && bytes.back() == CTRL_Z) return bytes.substr(0, bytes.size() - 1);
  return bytes;
}

Outcome check_run(const Scenario& s, const Baseline& b, ResultCode expected, int status) {
  Outcome o;
  auto fail = [&o](const std::string& what) {
    if (o.violation.empty()) o.violation = what;
  };
  const std::vector<SimLogEntry>& log = sim_log();

  if (status != 0) fail("the process ended with status " + std::to_string(status));

  // The console: the questions, then exactly the texts of the expected code.
  std::string problem;
  std::vector<int> out = intended_output(s.keys, &problem);
  for (int c : out) o.console_lost = o.console_lost || c == HOLE;
  if (!problem.empty()) {
    fail("console: " + problem);
  } else if (!questions_then(out, 0, b.questions + 2, b.texts[(size_t)expected])) {
    std::string shown;
    for (int c : out) shown += c == HOLE ? '?' : (char)c;
    fail("console shows \"" + printable(shown) +
         "\", not the questions and the texts of " + std::to_string(expected));
  }

  // Delete calls that failed leave a half-written target behind: nothing a
  // program can do about that, so it is told apart and counted.
  auto deleted = [&log](const char* path, bool succeeded) {
    for (const SimLogEntry& e : log)
      if (e.kind == SIM_DELETE && e.path == path && (e.result == 0) == succeeded)
        return true;
    return false;
  };
  auto left_undeleted = [&](const char* path) { return deleted(path, false); };

  auto before = by_path(b.before);
  auto after = by_path(sim_list_all());
  const SimEntry* source_before = find_entry(before, s.source_path);
  const SimEntry* source_after = find_entry(after, s.source_path);
  if (!same_entry(source_before, source_after)) fail("the driver at the source changed");

  auto done = by_path(b.after);
  // A rename that failed leaves the new file whole beside the old one, or
  // in its place where the old one was deleted first: the next run finds it.
  auto rename_failed = [&log](const std::string& path) {
    for (const SimLogEntry& e : log)
      if (e.kind == SIM_RENAME && e.path == path && e.result < 0) return true;
    return false;
  };
  // The new file that replaces `file` (listed as `listed`, made whole as
  // `whole`): gone, or left whole by a failed rename, or, where its delete
  // failed, as a fault left it. Whether it is there whole.
  auto new_file_left = [&](const std::string& called, const std::string& listed,
                           const std::string& whole) {
    const SimEntry* left = find_entry(after, listed);
    if (left == nullptr) return false;
    bool is_whole = left->bytes == whole;
    if (is_whole && rename_failed(called)) return true;
    if (left_undeleted(called.c_str()))
      o.cleanup_failed = true;
    else
      fail(listed + " is left behind");
    return is_whole;
  };

  const SimEntry* dest_before = find_entry(before, s.dest_file);
  const SimEntry* dest_after = find_entry(after, s.dest_file);
  const std::string new_driver_path = with_extension(s.dest_path, "QZN");
  bool dest_new_whole = new_file_left(new_driver_path, with_extension(s.dest_file, "QZN"),
                                      source_before->bytes);
  // The driver is the old one, the new one whole, or gone only while the
  // new one waits whole beside it.
  if (dest_before != nullptr && dest_after == nullptr && !dest_new_whole)
    fail("the driver at the destination vanished");
  if (dest_after != nullptr && !same_entry(dest_before, dest_after)) {
    if (dest_after->bytes != source_before->bytes)
      fail("the driver at the destination is neither the driver nor as it was");
    if (!attributes_kept(dest_before, *dest_after))
      fail("the driver at the destination changed attributes");
  }

  // A byte-exact copy of the original CONFIG.SYS is left: CONFIG.SYS itself
  // (its final Ctrl-Z may go at the text open), or the backup. CONFIG.SYS is
  // the user's or the install's, whole, or gone only while its new file
  // waits whole beside it.
  const SimEntry* config_before = find_entry(before, s.config_path);
  const SimEntry* config_after = find_entry(after, s.config_path);
  const SimEntry* config_done = find_entry(done, s.config_path);
  const SimEntry* backup_before = find_entry(before, s.backup_path);
  const SimEntry* backup_after = find_entry(after, s.backup_path);
  std::string config_new = config_new_path(s, config_before == nullptr);
  bool config_new_whole = new_file_left(config_new, config_new,
                                        config_done != nullptr ? config_done->bytes : "");
  if (config_before != nullptr) {
    const std::string& original = config_before->bytes;
    bool config_kept = config_after != nullptr &&
                       (config_after->bytes == original ||
                        config_after->bytes == without_final_ctrl_z(original));
    bool backed_up = backup_after != nullptr && backup_after->bytes == original;
    if (!config_kept && !backed_up) fail("no byte-exact copy of CONFIG.SYS is left");
    if (config_after == nullptr && !config_new_whole) fail("CONFIG.SYS is gone");
    if (config_after != nullptr && !config_kept &&
        (config_done == nullptr || config_after->bytes != config_done->bytes))
      fail("CONFIG.SYS is neither the user's nor the install's");
  } else if (config_after != nullptr &&
             (config_done == nullptr || config_after->bytes != config_done->bytes)) {
    fail("the CONFIG.SYS made is not the install's");
  }
  if (config_after != nullptr && !attributes_kept(config_before, *config_after))
    fail("CONFIG.SYS changed attributes");
  // The backup is the original, the old backup, or gone with a failed copy.
  if (backup_before != nullptr && backup_after == nullptr &&
      !deleted(s.backup_path, true))
    fail("CONFIG.QZ5 vanished");
  if (backup_after != nullptr && !same_entry(backup_before, backup_after) &&
      !(config_before != nullptr && backup_after->bytes == config_before->bytes)) {
    if (left_undeleted(s.backup_path))
      o.cleanup_failed = true;
    else
      fail("CONFIG.QZ5 is neither CONFIG.SYS, the old backup, nor gone");
  }
  if (backup_after != nullptr && !attributes_kept(backup_before, *backup_after))
    fail("CONFIG.QZ5 changed attributes");

  // Success is only told when the install is complete, with no new file
  // left.
  const std::string own_files[] = {s.dest_file, s.config_path, s.backup_path,
                                   with_extension(s.dest_file, "QZN"), config_new};
  if (expected == RC_OK) {
    for (const std::string& path : own_files) {
      // A new file no longer needed whose delete failed is only left over.
      bool undeletable = path == own_files[3]
                             ? left_undeleted(new_driver_path.c_str())
                             : path == config_new && left_undeleted(path.c_str());
      if (!undeletable && !same_entry(find_entry(done, path), find_entry(after, path)))
        fail("success, yet " + path + " differs from the install's");
    }
  }

  // Every other entry is as it was.
  std::map<std::string, SimEntry> others_before = before, others_after = after;
  for (const std::string& path : own_files) {
    others_before.erase(path);
    others_after.erase(path);
  }
  for (const auto& [path, entry] : others_before)
    if (!same_entry(&entry, find_entry(others_after, path))) fail(path + " changed");
  for (const auto& [path, entry] : others_after)
    if (find_entry(others_before, path) == nullptr) fail(path + " appeared");

  // A close that failed leaves its handle open, in MS-DOS as here; every
  // other handle is closed, and every buffer released.
  for (const SimLogEntry& e : log)
    if (e.kind == SIM_CLOSE && e.result < 0 && !is_standard_handle(e.handle))
      o.handles_left++;
  if (sim_open_files() != o.handles_left)
    fail(std::to_string(sim_open_files()) + " files open, " +
         std::to_string(o.handles_left) + " closes failed");
  if (sim_allocated_bytes() != 0) fail("a buffer was not released");
  if (sim_bad_releases() != 0) fail("a buffer was released twice");
  return o;
}

// ---------------------------------------------------------------------------
// The sweep

std::string describe(const Baseline& b, const Fault& f) {
  char text[200];
  if (f.call >= b.calls.size()) return "no call fails (call N+1)";
  const SimLogEntry& e = b.calls[f.call].entry;
  std::snprintf(
      text, sizeof text, "call %zu (%s %s, handle %d, count %u) %s, error %02Xh",
      f.call + 1, sim_call_name(e.kind), e.path.c_str(), e.handle, e.count,
      MODE_NAMES[f.mode], f.mode == ONCE_AND_CLEANUP ? f.delete_error : f.error);
  return text;
}

Baseline run_baseline(const Scenario& s) {
  Baseline b;
  b.texts = outcome_texts(s.source_path, s.dest_path);

  start_machine(s);
  b.before = sim_list_all();
  int status = sim_run(rt_start);
  EXPECT_EQ(status, 0) << s.name;
  b.calls =
      annotate(sim_log(), s, find_entry(by_path(b.before), s.config_path) == nullptr);
  b.after = sim_list_all();
  for (const Call& c : b.calls) b.questions += c.entry.kind == SIM_KEY_ECHO;
  return b;
}

struct Tally {
  size_t calls = 0;
  int runs = 0, violations = 0, unavoidable = 0, handles_left = 0, console_lost = 0;
  void add(const Tally& t) {
    calls += t.calls;
    runs += t.runs;
    violations += t.violations;
    unavoidable += t.unavoidable;
    handles_left += t.handles_left;
    console_lost += t.console_lost;
  }
};

std::vector<Fault> faults_of(const Baseline& b) {
  std::vector<Fault> faults;
  for (size_t k = 0; k < b.calls.size(); k++) {
    const SimLogEntry& e = b.calls[k].entry;
    for (uint16_t error : errors_of(e.kind)) {
      // MS-DOS answers "not found" only for a file that is not there: for a
      // file the run found, a step that goes on without it (the open that
      // then creates the target, the new file made without the old one's
      // bits, the rename onto the old one) would act on a lie no MS-DOS
      // tells.
      bool found = goes_on_when_missing(b.calls[k].act) && e.result >= 0;
      if (found && error == DOSERR_FILE_NOT_FOUND) continue;
      faults.push_back({ONCE, k, error, 0});
      if (fails_from_here(e.kind)) faults.push_back({FROM_HERE, k, error, 0});
    }
    if (e.kind == SIM_WRITE && e.count >= 1) faults.push_back({STORE_NOTHING, k, 0, 0});
    if (e.kind == SIM_WRITE && e.count >= 2) faults.push_back({STORE_PART, k, 0, 0});
  }
  faults.push_back({ONCE, b.calls.size(), 0, 0});
  return faults;
}

Tally sweep(const Scenario& s) {
  Tally t;
  Baseline b = run_baseline(s);
  t.calls = b.calls.size();
  {
    // The run without faults is the install the scenario stands for.
    Outcome o = check_run(s, b, s.outcome, 0);
    EXPECT_EQ(o.violation, "") << s.name << ", without faults";
    auto done = by_path(b.after);
    const SimEntry* config = find_entry(done, s.config_path);
    if (s.outcome == RC_OK) {
      EXPECT_TRUE(config != nullptr && config->bytes == s.config_after)
          << s.name << ": CONFIG.SYS is \""
          << printable(config ? config->bytes : "(none)") << "\"";
    }
  }

  auto run = [&](const Fault& f) {
    start_machine(s);
    arm(b, f);
    int status = sim_run(rt_start);
    ResultCode expected = expected_code(s, b, f);
    Outcome o = check_run(s, b, expected, status);
    // Only a fault that reaches the delete can excuse a half-written file.
    bool on_delete = f.call < b.calls.size() && b.calls[f.call].entry.kind == SIM_DELETE;
    if (o.cleanup_failed && f.mode != FROM_HERE && f.mode != ONCE_AND_CLEANUP &&
        !on_delete && o.violation.empty())
      o.violation = "a half-written file was left, yet no fault hit its delete";
    t.runs++;
    if (!o.violation.empty()) {
      t.violations++;
      if (t.violations <= 10)
        ADD_FAILURE() << s.name << ": " << describe(b, f) << ": " << o.violation;
    } else if (o.cleanup_failed) {
      t.unavoidable++;
    }
    t.handles_left += o.handles_left > 0;
    t.console_lost += o.console_lost;
    return o;
  };

  for (const Fault& f : faults_of(b)) {
    run(f);
    // A copy that failed after its target was opened deletes the target:
    // the same fault again, with that delete failing as well.
    // A fault on a delete is itself where that delete fails.
    if (f.mode != ONCE || f.call >= b.calls.size() ||
        b.calls[f.call].entry.kind == SIM_DELETE)
      continue;
    bool deleted = false;
    for (const SimLogEntry& e : sim_log()) deleted = deleted || e.kind == SIM_DELETE;
    if (!deleted) continue;
    for (uint16_t error : errors_of(SIM_DELETE)) {
      Fault also = f;
      also.mode = ONCE_AND_CLEANUP;
      also.delete_error = error;
      run(also);
    }
  }
  return t;
}

void print_line(const char* what, const Tally& t, double seconds) {
  std::printf(
      "fault sweep: %s, %zu calls, %d runs, %d violations, %d unavoidable (cleanup call "
      "failed too), %d with handles left to MS-DOS (close failed), %d with console "
      "output lost, %.2f s\n",
      what, t.calls, t.runs, t.violations, t.unavoidable, t.handles_left, t.console_lost,
      seconds);
}

// CONFIG.SYS that cannot be read is no empty file: appending to it would
// register the driver a second time and still tell success.
TEST(FaultSweep, UnreadableConfigSysIsNotAppendedTo) {
  const Scenario& s = SCENARIOS[4];
  ASSERT_STREQ(s.name, "second run");  // the line is there already
  Baseline b = run_baseline(s);
  for (size_t k = 0; k < b.calls.size(); k++) {
    if (b.calls[k].act != ACT_READ_CONFIG) continue;
    for (uint16_t error : errors_of(SIM_READ)) {
      start_machine(s);
      sim_fail_call(SIM_READ, nth_of_kind(b, k), error);
      EXPECT_EQ(sim_run(rt_start), 0);
      EXPECT_EQ(sim_stdout(), b.texts[RC_CONFIG_FAILED]);
      EXPECT_EQ(sim_read_file("C:\\CONFIG.SYS"), s.config_after);
    }
  }
}

TEST(FaultSweep, EveryCallOfEveryScenario) {
  sweep_every_scenario(SCENARIOS, sweep, print_line);
}

}  // namespace
