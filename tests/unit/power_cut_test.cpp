// Whole installs on the simulated MS-DOS with the power cut after each call.
// Each scenario runs uncut, then twice more on what that left: the states
// one, two or three uncut runs leave. Then for every k from 0 to the uncut
// run's N calls the power goes after call k, and what the disk holds is judged:
// the start-up file is the user's or the uncut run's, or absent only while
// its whole new copy waits beside it, and the user's bytes are in it or in
// the backup; the driver is absent, the old one or the new one, whole. The
// same command then runs twice more on that disk: a success leaves exactly
// what as many uncut runs leave (the second a state of one or two, the
// third of one, two or three: a run over a finished install refreshes the
// backup, and may drop a final Ctrl-Z it left); a failure shows its text after no
// question the uncut run did not ask, and leaves the disk as a cut may.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "machine.h"
#include "sweep_support.h"
#include "system/runtime.h"

namespace {

const uint8_t ARCHIVE = DOS_ATTR_ARCHIVE;
const uint8_t HIDDEN = DOS_ATTR_HIDDEN;
const uint8_t SYSTEM = DOS_ATTR_SYSTEM;

std::string pattern_bytes(size_t size, int seed) {
  std::string bytes;
  for (size_t i = 0; i < size; i++) bytes.push_back((char)(i * 7 + i / 251 + seed));
  return bytes;
}

// The new driver is larger than the work buffer, so that it goes out in
// several writes, each a place to cut.
const size_t DRIVER_SIZE = 2500;
const uint16_t FREE_MEMORY = 1000;

// Lines enough that a rewrite of the start-up file goes out in several
// writes (text mode writes in pieces).
std::string remarks() {
  std::string text;
  for (int i = 0; i < 6; i++) text += "REM a remark that makes the file longer\r\n";
  return text;
}

struct Scenario {
  const char* name;
  void (*setup)();  // on top of standard_machine()
  const char* tail;
  const char* driver;  // the destination's QZDEVICE.SYS
  const char* config;  // the start-up file the run settles on
};

void new_driver() {
  sim_set_free_memory(FREE_MEMORY);
  sim_write_file("A:\\QZDEVICE.SYS", pattern_bytes(DRIVER_SIZE, 0));
}

void fresh_install() {
  new_driver();
  sim_write_file("C:\\CONFIG.SYS", "FILES=20\r\nBUFFERS=30\r\n");
}

// The old driver, registered, shorter than the new one and hidden: the new
// one takes its place with its bits.
void upgrade() {
  new_driver();
  sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", pattern_bytes(1200, 3), HIDDEN | ARCHIVE);
  sim_write_file("C:\\CONFIG.SYS",
                 "FILES=20\r\nDEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\nBUFFERS=30\r\n");
}

// The driver is there already; only the switch changes, in a file whose
// last byte is a Ctrl-Z.
void switch_edit() {
  new_driver();
  sim_write_file("C:\\DRIVERS\\QZDEVICE.SYS", pattern_bytes(DRIVER_SIZE, 0));
  sim_write_file("C:\\CONFIG.SYS", "FILES=20\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS /X\r\n" +
                                       remarks() + "BUFFERS=30\r\n\x1a");
}

// The line goes to the end of the file, behind a Ctrl-Z and the bytes
// MS-DOS never reads.
void append_behind_ctrl_z() {
  new_driver();
  sim_write_file("C:\\CONFIG.SYS",
                 "FILES=20\r\n\x1a"
                 "AN OLD TAIL NEVER READ\r\n");
}

// Enhanced DR-DOS stops at EXIT: the line goes in front of it, and the rest
// of the file moves.
void before_exit() {
  new_driver();
  sim_set_oem(0xEE);
  sim_write_file("C:\\CONFIG.SYS", "FILES=20\r\nEXIT\r\n" + remarks());
}

// FreeDOS reads a hidden, system FDCONFIG.SYS before the CONFIG.SYS beside
// it, which stays as it is.
void hidden_fdconfig() {
  new_driver();
  sim_set_oem(0xFD);
  sim_write_file("C:\\FDCONFIG.SYS", "FILES=20\r\nDEVICE=C:\\DRIVERS\\QZDEVICE.SYS\r\n",
                 HIDDEN | SYSTEM | ARCHIVE);
  sim_write_file("C:\\CONFIG.SYS", "FILES=10\r\n");
}

void hidden_dconfig() {
  new_driver();
  sim_set_oem(0xEE);
  sim_write_file("C:\\DCONFIG.SYS",
                 "DEVICE = C:\\DRIVERS\\QZDEVICE.SYS /B\r\nFILES=20\r\n",
                 HIDDEN | ARCHIVE);
}

const Scenario SCENARIOS[] = {
    {"fresh install", fresh_install, "C:\\DRIVERS /B", "C:\\DRIVERS\\QZDEVICE.SYS",
     "C:\\CONFIG.SYS"},
    {"upgrade of a hidden older driver of another length", upgrade, "C:\\DRIVERS /B",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS"},
    {"switch edit, final Ctrl-Z", switch_edit, "C:\\DRIVERS /B",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS"},
    {"append behind an early Ctrl-Z", append_behind_ctrl_z, "C:\\DRIVERS /-B",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS"},
    {"insertion before EXIT, Enhanced DR-DOS", before_exit, "C:\\DRIVERS /B",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\CONFIG.SYS"},
    {"hidden FDCONFIG.SYS, FreeDOS", hidden_fdconfig, "C:\\DRIVERS /B",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\FDCONFIG.SYS"},
    {"hidden DCONFIG.SYS, Enhanced DR-DOS", hidden_dconfig, "C:\\DRIVERS /-B",
     "C:\\DRIVERS\\QZDEVICE.SYS", "C:\\DCONFIG.SYS"},
};

// `path` with the extension `extension`.
std::string with_extension(const std::string& path, const char* extension) {
  return path.substr(0, path.rfind('.') + 1) + extension;
}

void start_machine(const Scenario& s) {
  standard_machine();
  s.setup();
  sim_set_command_tail(s.tail);
}

using Disk = std::map<std::string, SimEntry>;

struct Baseline {
  Disk before;
  Disk uncut;                // after one uncut run
  std::vector<Disk> uncuts;  // after one, two and three uncut runs
  size_t calls = 0;
  std::string questions;  // what the uncut run showed before its outcome
  std::vector<std::string> texts;
};

// An entry's attributes and its bytes, the first of them.
std::string shown(const SimEntry& e) {
  const size_t shown_bytes = 120;
  std::string bytes = printable(e.bytes.substr(0, shown_bytes));
  if (e.bytes.size() > shown_bytes) bytes += "...";
  return "attributes " + std::to_string(e.attributes) + ", " +
         std::to_string(e.bytes.size()) + " bytes \"" + bytes + "\"";
}

// The first difference between two disks, or "".
std::string difference(const Disk& want, const Disk& got) {
  for (const auto& [path, entry] : want) {
    const SimEntry* other = find_entry(got, path);
    if (other == nullptr) return path + " is missing";
    if (!same_entry(&entry, other))
      return path + " is " + shown(*other) + ", not " + shown(entry);
  }
  for (const auto& [path, entry] : got)
    if (find_entry(want, path) == nullptr) return path + " is left";
  return "";
}

// What a cut may leave: "" when it holds, else the first violation.
std::string judge_disk(const Scenario& s, const Baseline& b, const Disk& now) {
  const std::string config = s.config;
  const std::string config_new = with_extension(config, "QZN");
  const std::string backup = with_extension(config, "QZ5");
  const std::string driver = s.driver;
  const std::string driver_new = with_extension(driver, "QZN");

  const SimEntry* user = find_entry(b.before, config);
  const SimEntry* done = find_entry(b.uncut, config);
  if (user == nullptr || done == nullptr) return "no " + config + " to judge by";
  const SimEntry* present = find_entry(now, config);
  if (present != nullptr) {
    if (!same_entry(present, user) && !same_entry(present, done))
      return config + " is neither the user's nor the install's: " + shown(*present);
  } else {
    // Only between the old file's delete and the rename.
    const SimEntry* waiting = find_entry(now, config_new);
    if (!same_entry(waiting, done))
      return config + " is gone, and " + config_new + " is not its whole new copy";
  }
  const SimEntry* saved = find_entry(now, backup);
  bool user_kept = (present != nullptr && present->bytes == user->bytes) ||
                   (saved != nullptr && saved->bytes == user->bytes);
  if (!user_kept) return "the user's " + config + " is neither there nor in " + backup;

  const SimEntry* old_driver = find_entry(b.before, driver);
  const SimEntry* now_driver = find_entry(now, driver);
  if (now_driver != nullptr && !same_entry(now_driver, old_driver) &&
      !same_entry(now_driver, find_entry(b.uncut, driver)))
    return driver + " is neither the old driver nor the new one, whole (" +
           std::to_string(now_driver->bytes.size()) + " bytes)";

  // Nothing else is touched; the run's own new files may wait.
  for (const auto& [path, entry] : now) {
    if (path == config || path == config_new || path == backup || path == driver ||
        path == driver_new)
      continue;
    if (!same_entry(&entry, find_entry(b.before, path))) return path + " changed";
  }
  for (const auto& [path, entry] : b.before)
    if (path != config && path != backup && path != driver && !find_entry(now, path))
      return path + " vanished";
  return "";
}

Baseline run_baseline(const Scenario& s) {
  Baseline b;
  b.texts = outcome_texts("A:\\QZDEVICE.SYS", s.driver);
  start_machine(s);
  b.before = by_path(sim_list_all());
  EXPECT_EQ(sim_run(rt_start), 0) << s.name;
  b.calls = sim_log().size();
  b.uncut = by_path(sim_list_all());
  const std::string& out = sim_stdout();
  const std::string& success = b.texts[RC_OK];
  bool succeeded = out.size() >= success.size() &&
                   out.compare(out.size() - success.size(), success.size(), success) == 0;
  EXPECT_TRUE(succeeded) << s.name << ": \"" << printable(out) << "\"";
  if (succeeded) b.questions = out.substr(0, out.size() - success.size());
  b.uncuts.push_back(b.uncut);
  for (int again = 0; again < 2; again++) {
    restart_machine();
    EXPECT_EQ(sim_run(rt_start), 0) << s.name << ", run again";
    b.uncuts.push_back(by_path(sim_list_all()));
  }
  EXPECT_EQ(judge_disk(s, b, b.uncut), "") << s.name << ", uncut";
  return b;
}

// A run of the same command on what a cut left: "" when it is as it must be.
// `run`: 2 for the first run after the cut one, 3 for the next.
std::string judge_rerun(const Scenario& s, const Baseline& b, int run, int status) {
  if (status != 0) return "the run ended with status " + std::to_string(status);
  const std::string& out = sim_stdout();
  if (out.compare(0, b.questions.size(), b.questions) != 0)
    return "it asked \"" + printable(out) + "\"";
  std::string outcome = out.substr(b.questions.size());
  int code = -1;
  for (size_t c = 0; c < b.texts.size() && code < 0; c++)
    if (outcome == b.texts[c]) code = (int)c;
  if (code < 0) return "it showed \"" + printable(out) + "\"";
  if (sim_open_files() != 0) return "a file was left open";
  if (sim_allocated_bytes() != 0) return "a buffer was not released";
  Disk now = by_path(sim_list_all());
  if (code == RC_OK) {
    for (int runs = 1; runs <= run; runs++)
      if (difference(b.uncuts[(size_t)runs - 1], now).empty()) return "";
    return "success, yet not what uncut runs leave: " + difference(b.uncut, now);
  }
  std::string broken = judge_disk(s, b, now);
  return broken.empty() ? "" : "failed with " + std::to_string(code) + ", and " + broken;
}

struct Tally {
  size_t calls = 0;
  int cuts = 0, runs = 0, violations = 0, failed_reruns = 0;
  void add(const Tally& t) {
    calls += t.calls;
    cuts += t.cuts;
    runs += t.runs;
    violations += t.violations;
    failed_reruns += t.failed_reruns;
  }
};

Tally sweep(const Scenario& s) {
  Tally t;
  Baseline b = run_baseline(s);
  t.calls = b.calls;
  auto violation = [&](size_t cut, const char* when, const std::string& what) {
    t.violations++;
    if (t.violations <= 10)
      ADD_FAILURE() << s.name << ": cut after call " << cut << " of " << b.calls << ", "
                    << when << ": " << what;
  };
  for (size_t cut = 0; cut <= b.calls; cut++) {
    start_machine(s);
    sim_cut_power((int)cut);
    int status = sim_run(rt_start);
    t.cuts++;
    t.runs++;
    bool cut_short = status == SIM_RUN_POWER_CUT;
    if (cut_short != (cut < b.calls)) {
      violation(cut, "the cut run", "it ended with status " + std::to_string(status));
      continue;
    }
    std::string broken = judge_disk(s, b, by_path(sim_list_all()));
    if (!broken.empty()) {
      violation(cut, "as the cut left it", broken);
      continue;
    }
    for (int run = 2; run <= 3; run++) {
      const char* when = run == 2 ? "run again" : "run a third time";
      restart_machine();
      std::string wrong = judge_rerun(s, b, run, sim_run(rt_start));
      t.runs++;
      if (sim_stdout().find(SUCCESS_TEXT) == std::string::npos) t.failed_reruns++;
      if (!wrong.empty()) {
        violation(cut, when, wrong);
        break;
      }
    }
  }
  return t;
}

void print_line(const char* what, const Tally& t, double seconds) {
  std::printf(
      "power-cut sweep: %s, %zu calls, %d cuts, %d runs, %d violations, %d reruns that "
      "failed, %.2f s\n",
      what, t.calls, t.cuts, t.runs, t.violations, t.failed_reruns, seconds);
}

TEST(PowerCutSweep, EveryCallOfEveryScenario) {
  sweep_every_scenario(SCENARIOS, sweep, print_line);
}

}  // namespace
