// Setup, fault controls and the call log of the simulated MS-DOS. Only tests
// and test runners include this header.
#ifndef QZ_SYSTEM_SIM_CONTROL_H
#define QZ_SYSTEM_SIM_CONTROL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "system/services.h"

// One entry per raw service of services.h.
enum SimCall : int {
  SIM_ANY = 0,  // matches every kind in fault selectors
  SIM_DOS_MAJOR,
  SIM_CREATE,
  SIM_OPEN,
  SIM_CLOSE,
  SIM_READ,
  SIM_WRITE,
  SIM_SEEK,
  SIM_DELETE,
  SIM_FIND_FIRST,
  SIM_CURRENT_DRIVE,
  SIM_CURRENT_DIR,
  SIM_TRUENAME,
  SIM_DEVICE_INFO,
  SIM_INPUT_STATUS,
  SIM_KEY_ECHO,
  SIM_COMMAND_TAIL,
  SIM_PROGRAM_PATH,
  SIM_ENV_STRING,
  SIM_MEM_AVAIL,
  SIM_MEM_ALLOC,
  SIM_MEM_RELEASE,
  SIM_EXIT,
  SIM_DOS_OEM,
  SIM_GET_ATTRIBUTES,
  SIM_RENAME,
  SIM_DISK_RESET,
  SIM_DRIVE_ENTRY,
  SIM_DOS_BUILD,
  SIM_CALL_KINDS
};

const char* sim_call_name(SimCall kind);
// The INT 21h function (AH) behind a kind, or -1 for services that are not a
// call (memory inside the data segment, startup data, the version and OEM
// number that the MS-DOS startup asked once).
int sim_call_function(SimCall kind);

struct SimLogEntry {
  SimCall kind;
  std::string path;  // path argument, if any
  int32_t handle;    // handle argument, or -1
  uint32_t count;    // count asked (read, write), or attribute / access
  int32_t result;    // value returned
  uint16_t error;    // error left when result was -1
};

enum SimStdin : int {
  SIM_STDIN_CONSOLE,  // keys typed at the console
  SIM_STDIN_FILE,     // redirected from a file: ends when the keys run out
  SIM_STDIN_NUL,      // redirected from NUL
};

// Resets the machine: no drives, DOS 5.0, A: current, empty environment,
// command tail and program path, stdout the console, stdin the console with
// no keys, 60000 bytes of free memory, 20 handles, no faults, empty log.
// The program's own state is not the machine's: tests reset both through
// reset_machine() (tests/support/reset_machine.h).
void sim_reset();

// Drives. A drive letter 'A'..'Z'; `capacity` is the bytes free for data.
void sim_add_drive(char letter, uint32_t capacity);
uint32_t sim_drive_free(char letter);
void sim_set_drive_free(char letter, uint32_t capacity);
// A drive on which a zero-byte write leaves the file as it was, neither cut
// nor extended at the position (DOSBox 0.74 on its disk images does so);
// by default it sets the file's end there, as MS-DOS does.
void sim_set_zero_write_ignored(char letter, bool ignored);
// A drive that stands for the existing directory `directory` of another
// ("C:\\INSTALL"): the same files under two names, the space the other
// drive's. 60h names a path on it by the other drive and that directory, as
// MS-DOS does through a drive that SUBST or ASSIGN made (SIM_ALIAS_SUBST), or
// by its own letter, as DOSBox does for a second mount of a host directory
// (SIM_ALIAS_MOUNT). Its files are listed under the other drive only. False
// when the directory is missing.
enum SimAlias : int { SIM_ALIAS_MOUNT, SIM_ALIAS_SUBST };
bool sim_add_alias_drive(char letter, const std::string& directory, SimAlias how);
// Drive `letter` (present, with its own disk) joined into the existing
// directory `directory` of another drive, as JOIN makes it: a path through
// that directory reaches the drive's root, and the drive itself is gone
// (every call on it fails as on a missing drive). 60h names a path through
// the directory on the joined drive, as MS-DOS 4.00 does; under OEM EEh it
// keeps the path as given, as Enhanced DR-DOS does. Its current directory
// structure holds the directory and the flags of a physical joined drive.
// Its files are listed under its own letter. False when either is missing,
// or the directory is on the drive itself. Join after the files are made.
bool sim_join_drive(char letter, const std::string& directory);
// 60h names a path on drive `letter` as a network redirector does: `name`
// ("\\\\SERVER\\SHARE") for its root, then the path below it.
void sim_set_network_name(char letter, const std::string& name);
// Directories and files by full path with drive ("C:\DRIVERS\X.SYS"). Parent
// directories must exist. Writing a file replaces its contents and sets its
// attribute; it takes no capacity.
bool sim_mkdir(const std::string& path, uint8_t attributes = DOS_ATTR_DIRECTORY);
bool sim_write_file(const std::string& path, const std::string& bytes,
                    uint8_t attributes = DOS_ATTR_ARCHIVE);
bool sim_exists(const std::string& path);
std::string sim_read_file(const std::string& path);  // empty when missing
int sim_attributes(const std::string& path);         // -1 when missing
// Every entry as "C:\DIR\NAME.EXT" with its attribute and contents, sorted;
// directories end in a backslash.
struct SimEntry {
  std::string path;
  uint8_t attributes;
  std::string bytes;
};
std::vector<SimEntry> sim_list_all();

void sim_set_version(uint8_t major, uint8_t minor);
// The country's case table for names: byte `from` (80h or more; lower ones
// are ignored, they fold as ASCII) folds onto `to` in every path the
// simulated MS-DOS resolves, 60h's answers included, as MS-DOS's own table
// does (82h onto 'E': FreeDOS under VERSION=2.00 folds an e acute so).
// Names already on the disks keep the form they were stored under: set the
// table before the files. By default no such byte is folded.
void sim_set_fold(uint8_t from, uint8_t to);
// The OEM number of 30h (BH): FFh (the default) for Microsoft's MS-DOS, FDh
// for FreeDOS, EEh for Enhanced DR-DOS. Under FDh a write that needs more
// room than is free stores what fits and returns that count, as FreeDOS
// does; under any other number it stores nothing and returns 0, as MS-DOS
// does (and Enhanced DR-DOS, measured). The product reads the start-up
// files by the number alone.
void sim_set_oem(uint8_t oem);
// What 30h answers in BL with AL=00h: 00h by default; the FreeDOS kernel
// answers its build's last two digits (28h for 2040, 2Bh for 2043).
void sim_set_build(uint8_t build);
void sim_set_current(char drive, const std::string& directory);  // "\\DIR"
void sim_set_command_tail(const std::string& tail);
void sim_set_program_path(const std::string& path);
void sim_set_env(const std::vector<std::string>& strings);  // NAME=value
void sim_set_free_memory(uint16_t bytes);
void sim_set_max_handles(int count);  // handles 0-4 count against it

void sim_set_stdin(SimStdin kind, const std::string& keys);
void sim_set_stdout_is_file(bool is_file);
// Bytes written to handle 1 (and the keys echoed there) since the reset.
const std::string& sim_stdout();
int sim_keys_left();

// Faults. The n-th call (from 1) that matches `kind` (SIM_ANY: every call)
// fails with `error`; `persistent` makes it and every later matching call
// fail. A fault on a call that cannot fail in MS-DOS (version, current
// drive, key, memory figures) is ignored; a fault on SIM_MEM_ALLOC makes the
// allocation give a null pointer.
void sim_fail_call(SimCall kind, int nth, uint16_t error, bool persistent = false);
// The n-th write (from 1) stores only `stored` bytes (0: nothing) of those it
// was asked to, as on a disk that fills up; the disk's free space is not
// changed. Writes to every handle (the console too) count. Both kinds of
// fault count the calls made after the fault was set.
void sim_short_write(int nth, uint16_t stored);
void sim_clear_faults();

// The log of every raw call since the reset.
const std::vector<SimLogEntry>& sim_log();
int sim_count(SimCall kind);
// Files still open (handles above 4) and bytes still allocated.
int sim_open_files();
uint32_t sim_allocated_bytes();
// Releases of a pointer that was not a live block (double or stray release).
int sim_bad_releases();

enum : int {
  SIM_RUN_CTRL_C = -2,    // ended by Ctrl-C (or a key read from an empty console)
  SIM_RUN_RETURNED = -3,  // `entry` returned without ending the process
  SIM_RUN_HUNG = -4,      // waited for ever: 01h at the end of redirected input
};

// Runs `entry` (normally rt_start) as the process. Returns when the process
// ends, with its status; sim_stdout() then holds what it printed (flushed at
// process end). A run that reads a key from a console with no keys left ends
// as if Ctrl-C was typed: status -2, after MS-DOS's "^C" CR LF on stdout. A
// key 03h typed at the console does the same. A process whose entry returns
// gives -3. A process that reads a key with function 01h after the last byte
// of redirected input would wait there for ever on MS-DOS: the run ends at
// that call with -4 (SIM_RUN_HUNG), the call logged with result -4, and
// nothing more is printed or flushed.
int sim_run(void (*entry)());
// Whether the process hung (as above) since the last reset; also set when
// the call was made outside sim_run, where the hang leaves as an exception.
bool sim_hung();

#endif
