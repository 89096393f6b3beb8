// Runs the scenario tables (tests/scenarios/*.scn) on the simulated MS-DOS:
// one test per scenario, which sets up the drives, files, version,
// environment, current directory, command line and keys, runs the whole
// program from rt_start, and compares the console bytes, the exit status and
// every file on every drive. tests/dosbox/run_scenarios.py runs the same
// tables against the real program in DOSBox; the two parsers are kept in step.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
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

const char RUNNER[] = "sim";
const char IO_DRIVE = 'Y';  // the DOSBox runner's own drive
const uint32_t DEFAULT_FREE = 1000000;
const uint8_t ATTR_MASK = 0x27;  // what the tables state; directories are implied
const char INSTALLER_PLACEHOLDER[] = "MZ placeholder of QZSETUP.EXE";

struct TableError {
  std::string message;
};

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
  std::string why;
  std::set<std::string> runners{"sim", "dosbox"};
  bool qualified = false;
  int major = 5, minor = 0;
  std::vector<std::string> env;
  std::map<char, uint32_t> drives;  // letter -> bytes free
  std::string current, run, keys, out;
  int status = 0;
  std::vector<Seed> seeds;
  std::vector<Result> results;
};

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.full_name; }

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw TableError{where + ": " + what};
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return text;
}

std::filesystem::path scenario_dir() {
  const char* root = getenv("QZ_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : ".") / "tests" / "scenarios";
}

// ------------------------------------------------------------------ parsing
// Kept in step with the parser of tests/dosbox/run_scenarios.py.

std::vector<std::string> tokenize(const std::string& text, const std::string& where) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
    } else if (text[i] == '"') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j >= text.size()) fail(where, "unterminated string");
      tokens.push_back(text.substr(i, j + 1 - i));
      i = j + 1;
    } else {
      size_t j = text.find_first_of(" \t", i);
      if (j == std::string::npos) j = text.size();
      tokens.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return tokens;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum Echo { ECHO_PLAIN, ECHO_KEEP, ECHO_DROP };

// The bytes of a quoted token. In console expectations {...} marks the echo
// of keys: MS-DOS echoes a key read by function 01h, DOSBox does not when
// standard input is a file.
std::string unescape(const std::string& raw, const std::string& where,
                     Echo echo = ECHO_PLAIN) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
    fail(where, "expected a quoted string, got " + raw);
  const std::string s = raw.substr(1, raw.size() - 2);
  std::string out;
  bool in_echo = false;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    char b;
    if (c == '\\') {
      if (i + 1 >= s.size()) fail(where, "lone backslash at the end of a string");
      char e = s[i + 1];
      const std::string simple = "rnt0\\\"{}";
      const char values[] = {'\r', '\n', '\t', '\0', '\\', '"', '{', '}'};
      size_t k = simple.find(e);
      if (k != std::string::npos) {
        b = values[k];
        i += 2;
      } else if (e == 'x' && i + 3 < s.size() && hex_digit(s[i + 2]) >= 0 &&
                 hex_digit(s[i + 3]) >= 0) {
        b = (char)(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
        i += 4;
      } else {
        fail(where, std::string("unknown escape \\") + e);
      }
    } else if (echo != ECHO_PLAIN && (c == '{' || c == '}')) {
      if ((c == '{') == in_echo) fail(where, "unbalanced key echo braces");
      in_echo = c == '{';
      ++i;
      continue;
    } else {
      if ((unsigned char)c > 126) fail(where, "non-ASCII character; use \\xHH");
      b = c;
      ++i;
    }
    if (!(in_echo && echo == ECHO_DROP)) out.push_back(b);
  }
  if (in_echo) fail(where, "unbalanced key echo braces");
  return out;
}

std::string norm_path(const std::string& path, const std::string& where) {
  std::string p = upper(path);
  if (p.size() < 3 || p[0] < 'A' || p[0] > 'Z' || p[1] != ':' || p[2] != '\\')
    fail(where, "path must start with a drive and a backslash: " + p);
  if (p.size() > 3 && p.back() == '\\') p.pop_back();
  return p;
}

uint8_t attr_bit(char letter) {
  switch (letter) {
    case 'R':
      return 0x01;
    case 'H':
      return 0x02;
    case 'S':
      return 0x04;
    case 'A':
      return 0x20;
    default:
      return 0;
  }
}

// Takes `attr LETTERS` off the front: the letters are the bits that are set,
// every other bit is clear, and a letter followed by ? is not checked.
Attr parse_attr(std::vector<std::string>* tokens, const std::string& where) {
  Attr attr;
  if (tokens->size() < 2 || (*tokens)[0] != "attr") return attr;
  std::string letters = upper((*tokens)[1]);
  tokens->erase(tokens->begin(), tokens->begin() + 2);
  attr.given = true;
  if (letters == "-") return attr;
  uint8_t seen = 0;
  for (size_t k = 0; k < letters.size(); ++k) {
    uint8_t bit = attr_bit(letters[k]);
    if (bit == 0 || (seen & bit) != 0) fail(where, "attr takes R H S A, each once, or -");
    seen |= bit;
    if (k + 1 < letters.size() && letters[k + 1] == '?') {
      attr.mask &= (uint8_t)~bit;
      ++k;
    } else {
      attr.value |= bit;
    }
  }
  return attr;
}

uint8_t seed_attr(const Attr& attr, uint8_t fallback, const std::string& where) {
  if (!attr.given) return fallback;
  if (attr.mask != ATTR_MASK) fail(where, "a ? belongs to results only");
  return attr.value;
}

bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

Parts parse_content(const std::vector<std::string>& t, const std::string& where) {
  if (t.empty()) fail(where, "missing contents");
  const std::string& head = t[0];
  if (head[0] == '"') {
    // "text" xCOUNT: the text that many times, for files too large to spell out.
    bool repeated =
        t.size() == 2 && t[1].size() > 1 && t[1][0] == 'x' && all_digits(t[1].substr(1));
    if (t.size() != 1 && !repeated)
      fail(where, "one string per line (or \"...\" xCOUNT); continue with +");
    std::string once = unescape(head, where);
    std::string bytes;
    for (int r = repeated ? atoi(t[1].c_str() + 1) : 1; r > 0; --r) bytes += once;
    return {{Part::BYTES, bytes}};
  }
  if (head == "empty" && t.size() == 1) return {{Part::BYTES, ""}};
  if (head == "hex") {
    std::string bytes;
    for (size_t i = 1; i < t.size(); ++i) {
      if (t[i].size() != 2 || hex_digit(t[i][0]) < 0 || hex_digit(t[i][1]) < 0)
        fail(where, "bad hex byte");
      bytes.push_back((char)(hex_digit(t[i][0]) * 16 + hex_digit(t[i][1])));
    }
    return {{Part::BYTES, bytes}};
  }
  if (head == "bytes") {
    size_t dash = t.size() > 1 ? t[1].find('-') : std::string::npos;
    bool ok = dash != std::string::npos && all_digits(t[1].substr(0, dash)) &&
              all_digits(t[1].substr(dash + 1)) &&
              (t.size() == 2 ||
               (t.size() == 3 && t[2][0] == 'x' && all_digits(t[2].substr(1))));
    int first = ok ? atoi(t[1].c_str()) : 0;
    int last = ok ? atoi(t[1].c_str() + dash + 1) : 0;
    if (!ok || first > last || last > 255)
      fail(where, "expected bytes FIRST-LAST [xCOUNT]");
    int count = t.size() == 3 ? atoi(t[2].c_str() + 1) : 1;
    std::string bytes;
    for (int r = 0; r < count; ++r)
      for (int b = first; b <= last; ++b) bytes.push_back((char)b);
    return {{Part::BYTES, bytes}};
  }
  if (head == "fixture" && t.size() == 2) {
    std::ifstream in(scenario_dir() / "fixtures" / t[1], std::ios::binary);
    if (!in) fail(where, "no fixture " + t[1]);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return {{Part::BYTES, bytes.str()}};
  }
  if (head == "installer" && t.size() == 1) return {{Part::INSTALLER, ""}};
  if (head == "was" && t.size() == 2) return {{Part::WAS, norm_path(t[1], where)}};
  std::string all;
  for (const std::string& token : t) all += " " + token;
  fail(where, "unknown contents" + all);
}

struct Line {
  int number;
  std::string text;
};

struct Block {
  bool is_setup;
  std::string name;
  int number;
  std::vector<Line> lines;
};

std::string trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end + 1 - start);
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

bool valid_name(const std::string& name) {
  if (name.empty() || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::vector<Block> read_blocks(const std::filesystem::path& path) {
  std::ifstream in(path);
  const std::string file = path.filename().string();
  std::vector<Block> blocks;
  bool open = false;
  Block current;
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    std::string text = trim(raw);
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> w = words(text);
    const std::string where = file + ":" + std::to_string(number);
    if (!open) {
      if (w.size() != 2 || (w[0] != "setup" && w[0] != "scenario"))
        fail(where, "expected setup or scenario");
      if (!valid_name(w[1])) fail(where, "names are lower case, digits and -");
      current = Block{w[0] == "setup", w[1], number, {}};
      open = true;
    } else if (text == "end") {
      blocks.push_back(current);
      open = false;
    } else if (w[0] == "setup" || w[0] == "scenario") {
      fail(where, "missing end before this line");
    } else {
      current.lines.push_back({number, text});
    }
  }
  if (open) fail(file + ":" + std::to_string(current.number), "missing end");
  return blocks;
}

void expand(const std::vector<Line>& lines,
            const std::map<std::string, std::vector<Line>>& setups,
            const std::string& file, int depth, std::vector<Line>* out) {
  for (const Line& line : lines) {
    std::vector<std::string> w = words(line.text);
    if (w[0] != "use") {
      out->push_back(line);
      continue;
    }
    const std::string where = file + ":" + std::to_string(line.number);
    if (w.size() != 2 || setups.count(w[1]) == 0) fail(where, "no such setup");
    if (depth > 8) fail(where, "setups use each other in a loop");
    expand(setups.at(w[1]), setups, file, depth + 1, out);
  }
}

void parse_drive(Scenario* sc, std::vector<std::string> t, const std::string& where) {
  if (t.size() < 2 || t[0].empty() || t[0].size() > 2 ||
      (t[0].size() == 2 && t[0][1] != ':'))
    fail(where, "drive LETTER floppy|hdd|host [SIZE] [free BYTES]");
  char letter = upper(t[0])[0];
  if (letter < 'A' || letter > 'Z' || letter == IO_DRIVE || letter == 'Z')
    fail(where, "drives Y: and Z: belong to the DOSBox runner");
  const std::string kind = t[1];
  if (kind != "floppy" && kind != "hdd" && kind != "host")
    fail(where, "a drive is floppy, hdd or host");
  t.erase(t.begin(), t.begin() + 2);
  // The size matters for the images of the DOSBox runner only, but a table
  // that one runner refuses is refused by both.
  if (!t.empty() && all_digits(t[0]) && kind != "host") {
    long size = atol(t[0].c_str());
    const long floppies[] = {160, 180, 320, 360, 720, 1200, 1440, 2880};
    if (kind == "hdd" && (size < 6 || size > 1024))
      fail(where, "a hard disk has 6 to 1024 cylinders");
    if (kind == "floppy" &&
        std::find(std::begin(floppies), std::end(floppies), size) == std::end(floppies))
      fail(where, "a floppy is 160, 180, 320, 360, 720, 1200, 1440 or 2880 KB");
    t.erase(t.begin());
  }
  uint32_t free = DEFAULT_FREE;
  if (t.size() == 2 && t[0] == "free" && all_digits(t[1])) {
    free = (uint32_t)strtoul(t[1].c_str(), nullptr, 10);
    t.clear();
  }
  if (!t.empty()) fail(where, "unexpected " + t[0]);
  sc->drives[letter] = free;
}

Scenario build_scenario(const std::string& name, const std::string& file,
                        const std::vector<Line>& lines) {
  Scenario sc;
  Parts* last = nullptr;  // what a + line continues
  bool last_filtered = false;
  for (const Line& line : lines) {
    const std::string where = file + ":" + std::to_string(line.number);
    std::string text = line.text;
    std::string qualifier;
    if (text[0] == '[') {
      size_t close = text.find(']');
      qualifier = close == std::string::npos ? "" : text.substr(1, close - 1);
      if (qualifier != "sim" && qualifier != "dosbox")
        fail(where, "a qualifier is [sim] or [dosbox]");
      text = trim(text.substr(close + 1));
      sc.qualified = true;
    }
    size_t space = text.find(' ');
    const std::string key = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trim(text.substr(space));
    if (key == "+") {
      if (!qualifier.empty()) fail(where, "a + line takes the qualifier of its line");
      if (last == nullptr && !last_filtered)
        fail(where, "+ continues only file and result contents");
      if (last != nullptr) {
        Parts more = parse_content(tokenize(rest, where), where);
        last->insert(last->end(), more.begin(), more.end());
      }
      continue;
    }
    last = nullptr;
    last_filtered = false;
    if (!qualifier.empty() && qualifier != RUNNER) {
      last_filtered = key == "file" || key == "result";
      continue;
    }
    const bool whole_rest =
        key == "about" || key == "why" || key == "run" || key == "env";
    std::vector<std::string> t =
        whole_rest ? std::vector<std::string>() : tokenize(rest, where);
    if (key == "about") {
    } else if (key == "why") {
      sc.why = rest;
    } else if (key == "runners") {
      if (t.empty()) fail(where, "runners are sim and/or dosbox");
      sc.runners.clear();
      for (const std::string& r : t) {
        if (r != "sim" && r != "dosbox") fail(where, "runners are sim and/or dosbox");
        sc.runners.insert(r);
      }
    } else if (key == "dos") {
      size_t dot = rest.find('.');
      bool ok = dot != std::string::npos && all_digits(rest.substr(0, dot)) &&
                all_digits(rest.substr(dot + 1));
      int major = ok ? atoi(rest.c_str()) : 0;
      int minor = ok ? atoi(rest.c_str() + dot + 1) : 0;
      if (major < 2 || major > 9 || minor > 99)
        fail(where, "dos MAJOR.MINOR (2.0 and later)");
      sc.major = major;
      sc.minor = minor;
    } else if (key == "env") {
      size_t eq = rest.find('=');
      if (eq == std::string::npos || eq == 0 || rest.find_first_of(" \t") < eq)
        fail(where, "env NAME=value");
      sc.env.push_back(rest);
    } else if (key == "drive") {
      parse_drive(&sc, t, where);
    } else if (key == "current") {
      if (t.size() != 1) fail(where, "current PATH");
      sc.current = norm_path(t[0], where);
    } else if (key == "dir") {
      if (t.empty()) fail(where, "dir PATH [attr LETTERS]");
      std::string path = norm_path(t[0], where);
      t.erase(t.begin());
      Attr attr = parse_attr(&t, where);
      if (!t.empty()) fail(where, "dir PATH [attr LETTERS]");
      sc.seeds.push_back({path, true, seed_attr(attr, 0, where), {}});
    } else if (key == "file" || key == "result") {
      if (t.empty()) fail(where, key + " PATH [attr LETTERS] CONTENTS");
      std::string path = norm_path(t[0], where);
      t.erase(t.begin());
      Attr attr = parse_attr(&t, where);
      Parts parts = parse_content(t, where);
      if (key == "file") {
        for (const Part& part : parts)
          if (part.kind == Part::WAS) fail(where, "`was` belongs to results");
        sc.seeds.push_back({path, false, seed_attr(attr, 0x20, where), parts});
        last = &sc.seeds.back().parts;
      } else {
        sc.results.push_back({path, false, attr, parts});
        last = &sc.results.back().parts;
      }
    } else if (key == "run") {
      if (rest.empty()) fail(where, "run COMMAND LINE");
      sc.run = rest;
    } else if (key == "keys") {
      if (t.size() != 1) fail(where, "keys \"...\"");
      sc.keys = unescape(t[0], where);
    } else if (key == "out") {
      if (t.size() != 1) fail(where, "out \"...\"");
      sc.out += unescape(t[0], where, ECHO_KEEP);
    } else if (key == "status") {
      if (t.size() != 1 || !all_digits(t[0]) || atoi(t[0].c_str()) > 255)
        fail(where, "status 0-255");
      sc.status = atoi(t[0].c_str());
    } else if (key == "absent") {
      if (t.size() != 1) fail(where, "absent PATH");
      sc.results.push_back({norm_path(t[0], where), true, {}, {}});
    } else {
      fail(where, "unknown line " + key);
    }
  }
  const std::string where = file + ": scenario " + name;
  if ((sc.runners.size() != 2 || sc.qualified) && sc.why.empty())
    fail(where, "a why line must say why the runners differ");
  if (sc.run.empty() || sc.current.empty() || sc.drives.empty())
    fail(where, "needs drive, current and run lines");
  if (sc.drives.count(sc.current[0]) == 0) fail(where, "the current drive is not set up");
  for (const Seed& seed : sc.seeds)
    if (sc.drives.count(seed.path[0]) == 0) fail(where, seed.path + " is on no drive");
  for (const Result& result : sc.results)
    if (sc.drives.count(result.path[0]) == 0)
      fail(where, result.path + " is on no drive");
  return sc;
}

std::string test_name(const std::string& full_name) {
  std::string name = full_name;
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return name;
}

std::vector<Scenario> load_tables() {
  std::vector<Scenario> all;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(scenario_dir(), error))
    if (entry.path().extension() == ".scn") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    Scenario missing;
    missing.full_name = "no_tables";
    missing.test_name = "no_tables";
    missing.error = "no *.scn in " + scenario_dir().string() + " (set QZ_SOURCE_DIR)";
    return {missing};
  }
  std::set<std::string> names;
  for (const auto& path : files) {
    const std::string file = path.filename().string();
    const std::string stem = path.stem().string();
    try {
      std::map<std::string, std::vector<Line>> setups;
      for (const Block& block : read_blocks(path)) {
        if (block.is_setup) {
          setups[block.name] = block.lines;
          continue;
        }
        const std::string full = stem + "." + block.name;
        if (!names.insert(test_name(full)).second)
          fail(file + ":" + std::to_string(block.number),
               "a second scenario " + block.name);
        std::vector<Line> lines;
        expand(block.lines, setups, file, 0, &lines);
        all.push_back(build_scenario(block.name, file, lines));
        all.back().full_name = full;
        all.back().test_name = test_name(full);
      }
    } catch (const TableError& e) {
      Scenario broken;
      broken.full_name = stem + ".table";
      broken.test_name = test_name(stem) + "_table_error";
      broken.error = e.message;
      all.push_back(broken);
    }
  }
  return all;
}

// ------------------------------------------------------------------ running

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
  if (sc.runners.count(RUNNER) == 0) GTEST_SKIP() << sc.why;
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
