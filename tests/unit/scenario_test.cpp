// Runs the scenario tables (tests/scenarios/*.scn) on the simulated MS-DOS:
// one test per scenario, which sets up the drives, files, version,
// environment, current directory, command line and keys, runs the whole
// program from rt_start, and compares the console bytes, the exit status and
// every file on every drive. The tables are read by tests/dos/tables.py, the
// one reader every runner shares; the build has it write them out as this
// runner takes them (QZ_SCENARIO_DATA), and this file only loads that.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "system/console.h"
#include "system/runtime.h"
#include "system/sim/sim_control.h"

namespace {

const uint8_t ATTR_MASK = 0x27;  // what the tables state; directories are implied
const char INSTALLER_PLACEHOLDER[] = "MZ placeholder of QZSETUP.EXE";

struct Part {
  enum Kind { BYTES, INSTALLER, WAS } kind;
  std::string data;  // the bytes, or the path of WAS
};
using Parts = std::vector<Part>;

struct Attr {
  bool given = false;
  uint8_t value = 0;
  uint8_t mask = ATTR_MASK;  // bits that are checked
};

struct Seed {
  std::string path;
  bool dir;
  uint8_t attr;
  Parts parts;
};

struct Result {
  std::string path;
  bool absent;
  Attr attr;
  Parts parts;
};

struct Scenario {
  std::string full_name;  // FILE.NAME
  std::string test_name;  // FILE_NAME, as gtest takes it
  std::string error;      // a fault of the table itself
  std::string skip;       // why the table leaves this runner out
  int major = 5, minor = 0;
  int oem = 0xFF;
  std::vector<std::string> env;
  std::map<char, uint32_t> drives;  // letter -> bytes free
  std::string current, run, keys, out;
  int status = 0;
  std::vector<Seed> seeds;
  std::vector<Result> results;
};

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.full_name; }

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return text;
}

// ------------------------------------------------------------------ loading
// The data file holds one `key value...` line per item; byte strings are in
// hex ("-" for none), and the lines of a file's or result's contents follow
// it indented.

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unhex(const std::string& text, std::string* bytes) {
  bytes->clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back((char)(high * 16 + low));
  }
  return true;
}

Scenario broken(const std::string& name, const std::string& error) {
  Scenario sc;
  sc.full_name = name;
  sc.test_name = name;
  sc.error = error;
  return sc;
}

std::string data_path() {
  const char* path = getenv("QZ_SCENARIO_DATA");
  return path != nullptr ? path : QZ_SCENARIO_DATA;
}

std::vector<Scenario> load_tables() {
  std::ifstream in(data_path());
  if (!in) return {broken("no_tables", "no scenario data at " + data_path())};
  const std::map<std::string, Part::Kind> part_kinds = {
      {"bytes", Part::BYTES}, {"installer", Part::INSTALLER}, {"was", Part::WAS}};
  std::vector<Scenario> all;
  Scenario* sc = nullptr;
  Parts* parts = nullptr;  // what a contents line goes on
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key, a, b, c;
    words >> key >> a >> b >> c;
    std::string bytes;
    bool ok = true;
    if (key == "scenario" || key == "fault") {
      all.push_back(Scenario());
      sc = &all.back();
      sc->full_name = a;
      sc->test_name = key == "scenario" ? b : a + "_table_error";
      if (key == "fault") ok = unhex(b, &sc->error);
    } else if (sc == nullptr) {
      ok = false;
    } else if (part_kinds.count(key) != 0) {
      ok = parts != nullptr && unhex(a.empty() ? "-" : a, &bytes);
      if (ok) parts->push_back({part_kinds.at(key), bytes});
      if (ok) continue;
    } else if (key == "skip") {
      ok = unhex(a, &sc->skip);
    } else if (key == "dos") {
      sc->major = atoi(a.c_str());
      sc->minor = atoi(b.c_str());
    } else if (key == "oem") {
      sc->oem = atoi(a.c_str());
    } else if (key == "env") {
      ok = unhex(a, &bytes);
      sc->env.push_back(bytes);
    } else if (key == "drive") {
      sc->drives[a[0]] = (uint32_t)strtoul(b.c_str(), nullptr, 10);
    } else if (key == "current" || key == "run" || key == "keys" || key == "out") {
      const std::map<std::string, std::string*> fields = {{"current", &sc->current},
                                                          {"run", &sc->run},
                                                          {"keys", &sc->keys},
                                                          {"out", &sc->out}};
      ok = unhex(a, fields.at(key));
    } else if (key == "status") {
      sc->status = atoi(a.c_str());
    } else if (key == "dir" || key == "file") {
      ok = unhex(a, &bytes);
      sc->seeds.push_back({bytes, key == "dir", (uint8_t)atoi(b.c_str()), {}});
      parts = &sc->seeds.back().parts;
      continue;
    } else if (key == "result" || key == "absent") {
      ok = unhex(a, &bytes);
      Result result{bytes, key == "absent", {}, {}};
      int mask = key == "result" ? atoi(c.c_str()) : -1;
      if (mask >= 0) result.attr = {true, (uint8_t)atoi(b.c_str()), (uint8_t)mask};
      sc->results.push_back(result);
      parts = &sc->results.back().parts;
      continue;
    } else if (key != "end") {
      ok = false;
    }
    parts = nullptr;
    if (!ok) {
      return {broken("bad_data", data_path() + ":" + std::to_string(number) +
                                     ": not a line of tests/dos/tables.py")};
    }
  }
  if (all.empty()) return {broken("no_tables", data_path() + " holds no scenario")};
  return all;
}

// ------------------------------------------------------------------ running

uint8_t attr_bit(char letter) {
  const char letters[] = "RHSA";
  const uint8_t bits[] = {0x01, 0x02, 0x04, 0x20};
  for (int i = 0; i < 4; ++i)
    if (letters[i] == letter) return bits[i];
  return 0;
}

std::string attr_text(uint8_t value, uint8_t mask = ATTR_MASK) {
  std::string out;
  for (char letter : std::string("RHSA")) {
    uint8_t bit = attr_bit(letter);
    if ((value & bit) != 0 || (mask & bit) == 0) out += letter;
    if ((mask & bit) == 0) out += '?';
  }
  return out.empty() ? "-" : out;
}

using Listing = std::map<std::string, SimEntry>;

Listing listing() {
  Listing all;
  for (const SimEntry& entry : sim_list_all()) all[upper(entry.path)] = entry;
  return all;
}

std::string resolve(const Parts& parts, const Listing& before) {
  std::string bytes;
  for (const Part& part : parts) {
    if (part.kind == Part::BYTES) bytes += part.data;
    if (part.kind == Part::INSTALLER) bytes += INSTALLER_PLACEHOLDER;
    if (part.kind == Part::WAS) {
      auto found = before.find(part.data);
      if (found == before.end()) {
        ADD_FAILURE() << "was " << part.data << ": no such file";
      } else {
        bytes += found->second.bytes;
      }
    }
  }
  return bytes;
}

// The path under which MS-DOS loads the program named first on the command
// line: the current drive and directory complete it, and a name without an
// extension is taken as an EXE. The rest of the line is the command tail.
std::string program_path(const Scenario& sc, std::string* tail) {
  size_t end = sc.run.find_first_of(" \t");
  if (end == std::string::npos) end = sc.run.size();
  *tail = sc.run.substr(end);
  std::string name = upper(sc.run.substr(0, end));
  if (name.size() < 2 || name[1] != ':') name = sc.current.substr(0, 2) + name;
  if (name.size() < 3 || name[2] != '\\') {
    std::string dir = name[0] == sc.current[0] ? sc.current : name.substr(0, 2) + "\\";
    if (dir.back() != '\\') dir += '\\';
    name = dir + name.substr(2);
  }
  size_t last = name.rfind('\\');
  if (name.find('.', last) == std::string::npos) name += ".EXE";
  return name;
}

void set_up_machine(const Scenario& sc) {
  con_flush();  // nothing held back from an earlier run reaches this machine
  sim_reset();
  sim_set_version((uint8_t)sc.major, (uint8_t)sc.minor);
  sim_set_oem((uint8_t)sc.oem);
  for (const auto& drive : sc.drives) sim_add_drive(drive.first, drive.second);
  std::set<std::string> made;
  for (const Seed& seed : sc.seeds) {
    // Parent directories that the table does not list are made plain.
    for (size_t at = seed.path.find('\\', 3); at != std::string::npos;
         at = seed.path.find('\\', at + 1)) {
      const std::string parent = seed.path.substr(0, at);
      if (made.insert(parent).second) {
        ASSERT_TRUE(sim_mkdir(parent, 0x10)) << parent;
      }
    }
    if (seed.dir) {
      if (made.insert(seed.path).second)
        ASSERT_TRUE(sim_mkdir(seed.path, (uint8_t)(0x10 | seed.attr))) << seed.path;
      else
        ADD_FAILURE() << seed.path << ": list a directory before what it holds";
    } else {
      ASSERT_TRUE(sim_write_file(seed.path, resolve(seed.parts, {}), seed.attr))
          << seed.path;
    }
  }
  sim_set_env(sc.env);
  sim_set_current(sc.current[0], sc.current.substr(2));
  std::string tail;
  sim_set_program_path(program_path(sc, &tail));
  sim_set_command_tail(tail);
  // As in the DOSBox runner both standard handles are redirected files, so
  // that a question nobody expected ends at the end of the keys.
  sim_set_stdin(SIM_STDIN_FILE, sc.keys);
  sim_set_stdout_is_file(true);
}

void check_files(const Scenario& sc, const Listing& before, const Listing& after) {
  std::set<std::string> stated;
  for (const Result& result : sc.results) {
    stated.insert(result.path);
    stated.insert(result.path + "\\");
    auto found = after.find(result.path);
    if (found == after.end()) found = after.find(result.path + "\\");
    if (result.absent) {
      EXPECT_TRUE(found == after.end()) << result.path << " exists, expected absent";
      continue;
    }
    if (found == after.end() || (found->second.attributes & 0x10) != 0) {
      ADD_FAILURE() << result.path
                    << (found == after.end() ? " is missing" : " is a directory");
      continue;
    }
    EXPECT_EQ(found->second.bytes, resolve(result.parts, before)) << result.path;
    if (result.attr.given) {
      EXPECT_EQ(attr_text(found->second.attributes, result.attr.mask),
                attr_text(result.attr.value, result.attr.mask))
          << result.path << " attributes";
    }
  }
  std::set<std::string> paths;
  for (const auto& entry : before) paths.insert(entry.first);
  for (const auto& entry : after) paths.insert(entry.first);
  for (const std::string& path : paths) {
    if (stated.count(path) != 0) continue;
    auto b = before.find(path);
    auto a = after.find(path);
    if (b == before.end()) {
      ADD_FAILURE() << path << " appeared (" << attr_text(a->second.attributes) << ", "
                    << a->second.bytes.size() << " bytes)";
    } else if (a == after.end()) {
      ADD_FAILURE() << path << " disappeared";
    } else {
      EXPECT_EQ(a->second.bytes, b->second.bytes) << path << " changed";
      EXPECT_EQ(attr_text(a->second.attributes), attr_text(b->second.attributes))
          << path << " attributes changed";
    }
  }
}

class Scenarios : public testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, Run) {
  const Scenario& sc = GetParam();
  ASSERT_TRUE(sc.error.empty()) << sc.error;
  if (!sc.skip.empty()) GTEST_SKIP() << sc.skip;
  set_up_machine(sc);
  if (HasFatalFailure()) return;
  const Listing before = listing();

  int status = sim_run(rt_start);

  EXPECT_EQ(status, sc.status);
  EXPECT_EQ(sim_stdout(), sc.out);
  EXPECT_EQ(sim_open_files(), 0) << "files left open";
  EXPECT_EQ(sim_allocated_bytes(), 0u) << "memory left allocated";
  check_files(sc, before, listing());
}

INSTANTIATE_TEST_SUITE_P(Tables, Scenarios, testing::ValuesIn(load_tables()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return info.param.test_name;
                         });

}  // namespace
