// The INT 21h calls of whole installs on the simulated MS-DOS, counted by
// function from its call log, for scripts/bench:
//
//   qz_call_counts [FREE_BYTES]
//
// FREE_BYTES (default 60000) is the free memory the program finds at start,
// so that the copies take the buffer the MS-DOS build would take. Two runs
// of QZSETUP C:\DRIVERS typed at the A:\ prompt on MS-DOS 3.30, stdout the
// console, Y at the question, C:\CONFIG.SYS without a device line: one with
// a small driver (the typical install) and one with a 1 MB driver. Beside
// the calls of each copy stands the fewest calls its buffer allows. Then
// the typical install run again over its own result: the driver and the
// backup already there byte for byte, compared and left unwritten.
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "system/runtime.h"
#include "unit/machine.h"

namespace {

const char SOURCE[] = "A:\\QZDEVICE.SYS";
const char TARGET[] = "C:\\DRIVERS\\QZDEVICE.SYS";
const char CONFIG[] = "C:\\CONFIG.SYS";
const char BACKUP[] = "C:\\CONFIG.QZ5";
const char CONFIG_TEXT[] = "FILES=20\r\nBUFFERS=20\r\n";
const char SUCCESS[] = "Device driver has been successfully installed.";

enum {
  FN_VERSION = 0x30,
  FN_CREATE = 0x3C,
  FN_OPEN = 0x3D,
  FN_CLOSE = 0x3E,
  FN_READ = 0x3F,
  FN_WRITE = 0x40,
  FN_FIND_FIRST = 0x4E,
  FN_TRUENAME = 0x60,
  FN_DISK_RESET = 0x0D,
  FN_DELETE = 0x41,
  FN_ATTRIBUTES = 0x43,
  FN_RENAME = 0x56,
};

const char* function_name(int function) {
  switch (function) {
    case 0x01:
      return "key with echo";
    case 0x19:
      return "current drive";
    case FN_VERSION:
      return "version";
    case FN_CREATE:
      return "create";
    case FN_OPEN:
      return "open";
    case FN_CLOSE:
      return "close";
    case FN_READ:
      return "read";
    case FN_WRITE:
      return "write";
    case 0x0D:
      return "disk reset";
    case 0x41:
      return "delete";
    case 0x43:
      return "attributes";
    case 0x56:
      return "rename";
    case 0x42:
      return "seek";
    case 0x44:
      return "ioctl";
    case 0x47:
      return "current dir";
    case 0x4C:
      return "exit";
    case 0x52:
      return "list of lists";
    case FN_FIND_FIRST:
      return "find first";
    case FN_TRUENAME:
      return "truename";
    default:
      return "?";
  }
}

using Counts = std::map<int, int>;

struct Run {
  std::vector<SimLogEntry> log;
};

struct Copy {
  Counts calls;
  size_t first = 0;     // log index of the source's open
  size_t last = 0;      // log index of the target's close, or of the replacement's end
  uint32_t size = 0;    // bytes of the source
  uint32_t buffer = 0;  // bytes of the work buffer it took
  bool target_existed = false;
  // Written into a new file that then took the target's place.
  bool replaced = false;
  // Whether the file names behind the last backslashes are equal: only then
  // may source and target be one file.
  bool same_name = false;
};

[[noreturn]] void fail(const std::string& why) {
  fprintf(stderr, "qz_call_counts: %s\n", why.c_str());
  exit(1);
}

const char INSTALLED_CONFIG[] =
    "FILES=20\r\nBUFFERS=20\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\n";

// `again`: over the typical install's own result, so that both copies find
// their targets holding their bytes already.
Run install(const std::string& driver, uint16_t free_memory, bool again = false) {
  standard_machine();
  sim_write_file(SOURCE, driver);
  const char* config = again ? INSTALLED_CONFIG : CONFIG_TEXT;
  sim_write_file(CONFIG, config);
  if (again) {
    sim_write_file(TARGET, driver);
    sim_write_file(BACKUP, config);
  }
  sim_set_command_tail(" C:\\DRIVERS");
  sim_set_stdin(SIM_STDIN_CONSOLE, "Y");
  sim_set_stdout_is_file(false);
  sim_set_free_memory(free_memory);
  int status = sim_run(rt_start);
  if (status != 0 || sim_stdout().find(SUCCESS) == std::string::npos ||
      sim_read_file(TARGET) != driver || sim_read_file(BACKUP) != config)
    fail("the install did not succeed:\n" + sim_stdout());
  return {sim_log()};
}

void count(Counts* counts, const SimLogEntry& entry) {
  int function = sim_call_function(entry.kind);
  if (function < 0) return;
  ++(*counts)[function];
}

std::string file_name(const std::string& path) {
  return path.substr(path.rfind('\\') + 1);
}

// The new file a replacement of `target` is written into.
std::string new_file_of(const std::string& target) {
  return target.substr(0, target.rfind('.')) + ".QZN";
}

// The calls from the open of `source` to the close of `target`'s handle, or,
// where a new file takes its place, to the 0Dh behind that file's rename:
// the whole of one copy.
Copy copy_calls(const Run& run, const char* source, const char* target) {
  const std::vector<SimLogEntry>& log = run.log;
  size_t at = 0;
  while (at < log.size() && !(log[at].kind == SIM_OPEN && log[at].path == source)) ++at;
  if (at == log.size()) fail(std::string("no open of ") + source);
  const std::string new_file = new_file_of(target);
  Copy copy;
  copy.first = at;
  copy.same_name = file_name(source) == file_name(target);
  copy.target_existed = true;
  int32_t handle = -1;
  bool renamed = false;
  for (; at < log.size(); ++at) {
    const SimLogEntry& entry = log[at];
    count(&copy.calls, entry);
    bool on_target = entry.path == target;
    if (on_target && entry.kind == SIM_OPEN && entry.result < 0)
      copy.target_existed = false;
    if ((on_target || entry.path == new_file) &&
        (entry.kind == SIM_OPEN || entry.kind == SIM_CREATE) && entry.result >= 0)
      handle = entry.result;
    if (entry.kind == SIM_CREATE && entry.path == new_file) copy.replaced = true;
    if (entry.kind == SIM_MEM_ALLOC && entry.result == 0) copy.buffer = entry.count;
    if (entry.kind == SIM_READ)
      copy.size += entry.result > 0 ? (uint32_t)entry.result : 0;
    if (entry.kind == SIM_RENAME && entry.path == new_file) renamed = true;
    bool closed = entry.kind == SIM_CLOSE && handle >= 0 && entry.handle == handle;
    if ((closed && !copy.replaced) || (renamed && entry.kind == SIM_DISK_RESET)) {
      copy.last = at;
      return copy;
    }
  }
  fail(std::string("no end of the copy to ") + target);
}

// The fewest calls a copy of `size` bytes through a buffer of `buffer`
// bytes can make, its same-file test (a 60h for each name) included.
Counts minimum(const Copy& copy) {
  int pieces = copy.buffer == 0 ? 0 : (int)((copy.size + copy.buffer - 1) / copy.buffer);
  Counts least;
  if (copy.same_name && copy.target_existed) least[FN_TRUENAME] = 2;
  least[FN_OPEN] = 2;
  least[FN_READ] = pieces + 1;
  least[FN_CLOSE] = 2;
  if (copy.replaced) {
    // The new file: the old file's bits, and where there is none a
    // leftover's (a leftover beside an old file is deleted instead), its
    // creation, the writes, 0Dh before its close, 0Dh, the old file's
    // delete, the rename, 0Dh.
    least[FN_WRITE] = pieces;
    least[FN_CREATE] = 1;
    least[FN_DELETE] = copy.target_existed ? 2 : 1;
    least[FN_ATTRIBUTES] = copy.target_existed ? 1 : 2;
    least[FN_DISK_RESET] = 3;
    least[FN_RENAME] = 1;
    return least;
  }
  least[FN_WRITE] = pieces + (copy.target_existed ? 1 : 0);
  if (!copy.target_existed) least[FN_CREATE] = 1;
  // A written file's FAT on the disk before the close writes its entry.
  least[FN_DISK_RESET] = 1;
  return least;
}

int total(const Counts& counts) {
  int sum = 0;
  for (const auto& entry : counts) sum += entry.second;
  return sum;
}

std::string cell(const Counts& counts, int function) {
  auto found = counts.find(function);
  return found == counts.end() ? "-" : std::to_string(found->second);
}

// The calls the MS-DOS startup makes before the services run, which the
// log of the services does not show (src/system/dos/int21.S).
struct StartupCall {
  int function;
  const char* what;
};
const StartupCall STARTUP_CALLS[] = {
    {FN_VERSION, "the version and the kernel, kept for the run"},
};

// The install's steps in their order (src/install/install.cpp), as the
// call log shows where each ends.
enum Step {
  STEP_STARTUP,
  STEP_PREPARE,
  STEP_CHECKS,
  STEP_DRIVER_COPY,
  STEP_LOCATE,
  STEP_BACKUP_COPY,
  STEP_UPDATE,
  STEP_REPORT,
  STEP_COUNT
};
const char* const STEP_NAMES[STEP_COUNT] = {
    "startup (MS-DOS build)",      "prepare_install",
    "check_driver_paths",          "copy_file: the driver",
    "locate_config_sys",           "update_config_sys: the backup copy",
    "update_config_sys: the edit", "the report and the exit",
};

// One call as the listing shows it: its function, and its path or handle.
std::string describe(const SimLogEntry& entry) {
  int function = sim_call_function(entry.kind);
  const char* name = function_name(function);
  char text[160];
  switch (entry.kind) {
    case SIM_DEVICE_INFO:
      snprintf(text, sizeof text, "44h/00h device info, handle %d", entry.handle);
      break;
    case SIM_INPUT_STATUS:
      snprintf(text, sizeof text, "44h/06h input status, handle %d", entry.handle);
      break;
    case SIM_READ:
    case SIM_WRITE:
      snprintf(text, sizeof text, "%02Xh %s, handle %d: %u asked, %d done", function,
               name, entry.handle, entry.count, entry.result);
      break;
    case SIM_SEEK:
      snprintf(text, sizeof text, "%02Xh %s, handle %d: offset %d", function, name,
               entry.handle, (int32_t)entry.count);
      break;
    case SIM_CLOSE:
      snprintf(text, sizeof text, "%02Xh %s, handle %d", function, name, entry.handle);
      break;
    default:
      snprintf(text, sizeof text, "%02Xh %s%s%s", function, name,
               entry.path.empty() ? "" : " ", entry.path.c_str());
  }
  if (entry.result < 0 && entry.kind != SIM_READ && entry.kind != SIM_WRITE)
    return std::string(text) + ": fails (" + std::to_string(entry.error) + ")";
  return text;
}

// Prints the typical install's calls one by one, each with the step that
// makes it, then the calls of each step and the total.
void list_calls(const char* title, const Run& run, const Copy& driver,
                const Copy& backup) {
  const std::vector<SimLogEntry>& log = run.log;
  size_t first_find = 0;
  while (first_find < log.size() && log[first_find].kind != SIM_FIND_FIRST) ++first_find;
  // The edit ends where the report begins: its first write to the console.
  size_t config_end = backup.last + 1;
  while (config_end < log.size() &&
         !(log[config_end].kind == SIM_WRITE && log[config_end].handle == 1))
    ++config_end;

  int per_step[STEP_COUNT] = {};
  int number = 0;
  printf("%s, call by call:\n", title);
  for (const StartupCall& call : STARTUP_CALLS) {
    ++per_step[STEP_STARTUP];
    char text[120];
    snprintf(text, sizeof text, "%02Xh %s: %s", call.function,
             function_name(call.function), call.what);
    printf("%3d  %-60s %s\n", ++number, text, STEP_NAMES[STEP_STARTUP]);
  }
  for (size_t at = 0; at < log.size(); ++at) {
    if (sim_call_function(log[at].kind) < 0) continue;
    Step step = at < first_find     ? STEP_PREPARE
                : at < driver.first ? STEP_CHECKS
                : at <= driver.last ? STEP_DRIVER_COPY
                : at < backup.first ? STEP_LOCATE
                : at <= backup.last ? STEP_BACKUP_COPY
                : at < config_end   ? STEP_UPDATE
                                    : STEP_REPORT;
    ++per_step[step];
    printf("%3d  %-60s %s\n", ++number, describe(log[at]).c_str(), STEP_NAMES[step]);
  }
  printf("\ncalls by step:\n");
  for (int step = 0; step < STEP_COUNT; ++step)
    printf("  %-36s %3d\n", STEP_NAMES[step], per_step[step]);
  printf("  %-36s %3d\n\n", "total", number);
}

}  // namespace

int main(int argc, char** argv) {
  long free_memory = argc > 1 ? strtol(argv[1], nullptr, 10) : 60000;
  if (free_memory < 1 || free_memory > 0xFFFF) fail("FREE_BYTES is 1 to 65535");

  std::string small_driver;
  for (int i = 0; i < 5000; ++i) small_driver.push_back((char)(i * 7));
  std::string large_driver(1024 * 1024, '\0');
  for (size_t i = 0; i < large_driver.size(); ++i) large_driver[i] = (char)(i / 3);

  const Run typical = install(small_driver, (uint16_t)free_memory);
  const Run large = install(large_driver, (uint16_t)free_memory);

  Counts whole;
  for (const SimLogEntry& entry : typical.log) count(&whole, entry);
  // With the startup's calls, which the log of the services does not show,
  // the total is every INT 21h call of the run.
  Counts backend;
  for (const StartupCall& call : STARTUP_CALLS) ++backend[call.function];

  struct Column {
    const char* title;
    Copy copy;
  };
  const Column columns[] = {
      {"driver copy", copy_calls(typical, SOURCE, TARGET)},
      {"backup copy", copy_calls(typical, CONFIG, BACKUP)},
      {"1 MB driver copy", copy_calls(large, SOURCE, TARGET)},
  };

  list_calls("typical install", typical, columns[0].copy, columns[1].copy);
  printf(
      "INT 21h calls by function, from the simulation's call log (free memory %ld "
      "bytes)\n",
      free_memory);
  printf(
      "typical install: QZSETUP C:\\DRIVERS at A:\\, MS-DOS 3.30, key Y, %zu-byte "
      "driver,\n",
      small_driver.size());
  printf("  stdout the console, C:\\CONFIG.SYS of %zu bytes without a device line\n",
         sizeof CONFIG_TEXT - 1);
  printf("\n%-20s %8s %9s", "function", "install", "+backend");
  for (const Column& column : columns) printf("  %16s %4s", column.title, "min");
  printf("\n");

  std::map<int, bool> rows;
  for (const auto& entry : whole) rows[entry.first] = true;
  for (const auto& entry : backend) rows[entry.first] = true;
  Counts least[3];
  for (int c = 0; c < 3; ++c) least[c] = minimum(columns[c].copy);
  for (const auto& row : rows) {
    int function = row.first;
    char name[40];
    snprintf(name, sizeof name, "%02Xh %s", function, function_name(function));
    printf("%-20s %8s %9s", name, cell(whole, function).c_str(),
           cell(backend, function).c_str());
    for (int c = 0; c < 3; ++c)
      printf("  %16s %4s", cell(columns[c].copy.calls, function).c_str(),
             cell(least[c], function).c_str());
    printf("\n");
  }
  printf("%-20s %8d %9d", "total", total(whole), total(backend));
  for (int c = 0; c < 3; ++c)
    printf("  %16d %4d", total(columns[c].copy.calls), total(least[c]));
  printf("\n\n");
  for (const Column& column : columns)
    printf("%s: %u bytes through a %u-byte buffer, target %s\n", column.title,
           column.copy.size, column.copy.buffer,
           column.copy.target_existed ? "existed" : "new");
  printf("figure-line calls %d %d", total(whole), total(backend));
  for (int c = 0; c < 3; ++c)
    printf(" %d %d", total(columns[c].copy.calls), total(least[c]));
  printf("\n");
  printf(
      "\n+backend: calls of the MS-DOS build that the log of the services does not show\n"
      "  (the startup's 30h); install + backend is every INT 21h call.\n"
      "min: the fewest calls a copy through that buffer can make, with N buffer-fulls:\n"
      "  3Dh source: a handle to read from;\n"
      "  3Dh target: an existing one is opened to be compared (for a missing one this\n"
      "    open fails); the backup, written in place, is kept with its attributes\n"
      "    and emptied by a zero-byte 40h, or made by 3Ch;\n"
      "  the driver is written whole into a new file that then takes its place:\n"
      "    43h for the old file's bits, and where there is none a second 43h for a\n"
      "    leftover new file's (a run cut before its rename left it with them),\n"
      "    else 41h for a leftover; 3Ch for the new file, 0Dh to put it on the\n"
      "    disk, 41h for the old file (refused where there is none), 56h to rename\n"
      "    the new one, and 0Dh;\n"
      "  3Fh N+1: one per buffer-full, and one that delivers nothing: the end of the "
      "file;\n"
      "  40h N: one per buffer-full;\n"
      "  3Eh 2: the target's size reaches its directory entry at the close, and both\n"
      "    handles go back; 0Dh before the close of a written file puts its FAT on\n"
      "    the disk first (FreeDOS and EDR-DOS write the entry at once).\n"
      "  60h 2: where an existing target has the source's file name, their canonical\n"
      "    names may show at once that both are one file (MS-DOS 3.0 and later);\n"
      "    any other existing target is compared with the source before it is\n"
      "    emptied, and a target that must be created cannot be the source: 0.\n\n");

  // The same install again: each copy finds its target holding the bytes.
  const Run again = install(small_driver, (uint16_t)free_memory, true);
  Copy driver_again = copy_calls(again, SOURCE, TARGET);
  Copy backup_again = copy_calls(again, CONFIG, BACKUP);
  list_calls("the typical install again, over its own result", again, driver_again,
             backup_again);
  int target_writes = 0;
  for (size_t at = driver_again.first; at <= driver_again.last; ++at)
    target_writes += again.log[at].kind == SIM_WRITE;
  for (size_t at = backup_again.first; at <= backup_again.last; ++at)
    target_writes += again.log[at].kind == SIM_WRITE;
  printf("writes of the two copies in it: %d\n", target_writes);
  Counts again_whole;
  for (const SimLogEntry& entry : again.log) count(&again_whole, entry);
  printf("figure-line again %d %d %d\n", total(again_whole), total(driver_again.calls),
         total(backup_again.calls));
  return 0;
}
