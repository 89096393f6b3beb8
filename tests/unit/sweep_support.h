// Shared by the sweeps over whole installs (the fault sweep, the power-cut
// sweep): the disks as lists by path, the console texts of every outcome,
// and bytes shown readably in a failure message.
#ifndef QZ_TESTS_UNIT_SWEEP_SUPPORT_H
#define QZ_TESTS_UNIT_SWEEP_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "install/install.h"
#include "machine.h"
#include "system/sim/sim_control.h"

inline std::string printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if ((unsigned char)c < 32) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", (unsigned char)c);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

inline std::map<std::string, SimEntry> by_path(const std::vector<SimEntry>& list) {
  std::map<std::string, SimEntry> map;
  for (const SimEntry& e : list) map[e.path] = e;
  return map;
}

inline const SimEntry* find_entry(const std::map<std::string, SimEntry>& m,
                                  const std::string& path) {
  auto found = m.find(path);
  return found == m.end() ? nullptr : &found->second;
}

// Both absent, or the same attributes and bytes.
inline bool same_entry(const SimEntry* a, const SimEntry* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->attributes == b->attributes && a->bytes == b->bytes;
}

const char SUCCESS_TEXT[] =
    "\r\nDevice driver has been successfully installed.\r\n"
    "You must reboot your computer to activate the device driver!\r\n";

// The console bytes of every outcome of an install from `source_path` to
// `dest_path`, by result code; 0 is success. Made on a machine of their
// own: the caller sets its own up afterwards.
inline std::vector<std::string> outcome_texts(const char* source_path,
                                              const char* dest_path) {
  std::vector<std::string> texts(RC_CODE_COUNT);
  for (ResultCode code = RC_OPEN_SOURCE; code < RC_CODE_COUNT; code++) {
    standard_machine();
    report_failure(code, source_path, dest_path);
    texts[(size_t)code] = console_text();
  }
  texts[RC_OK] = SUCCESS_TEXT;
  return texts;
}

// Every scenario swept in turn: a line each (print_line(name, tally,
// seconds)) and one for them all, and no violation in any. The tally is
// the sweep's own, with its counts, `violations` and add().
template <typename Scenario, size_t N, typename Sweep, typename Print>
void sweep_every_scenario(const Scenario (&scenarios)[N], Sweep sweep, Print print_line) {
  decltype(sweep(scenarios[0])) total;
  auto start = std::chrono::steady_clock::now();
  for (const Scenario& s : scenarios) {
    auto begin = std::chrono::steady_clock::now();
    auto t = sweep(s);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    print_line(s.name, t, took.count());
    EXPECT_EQ(t.violations, 0) << s.name;
    total.add(t);
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  char what[64];
  std::snprintf(what, sizeof what, "%zu scenarios", N);
  print_line(what, total, took.count());
}

#endif
