// qz_sim_row: runs one machine on the simulated MS-DOS and reports what the
// run left, for the sim runner (tests/dos/runners/sim.py), which judges it
// as every other runner is judged. Built with the sanitizers of qz_tests, so
// a fault of the product ends this process with the sanitizer's report on
// stderr and no report on stdout.
//
// Standard input, one item a line, byte strings in hex ("-" for none):
//   dos MAJOR MINOR | oem N | build N | fold FROM TO | drive LETTER FREE | env HEX
//   dir PATH ATTR | file PATH ATTR HEX           (in order; parents first)
//   current PATH | program PATH | tail HEX | keys HEX
// Standard output:
//   before PATH ATTR HEX|dir   (every entry after seeding)
//   outcome exited|ctrl-c|returned|hung
//   status N | out HEX | open N | allocated N
//   after PATH ATTR HEX|dir    (every entry after the run)
//   end
// A line it cannot take ends it with status 2 and the reason on stderr.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "reset_machine.h"
#include "system/console.h"
#include "system/runtime.h"
#include "system/sim/sim_control.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unhex(const std::string& text, std::string* bytes) {
  bytes->clear();
  if (text == "-") return true;
  if (text.empty() || text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back((char)(high * 16 + low));
  }
  return true;
}

std::string hexed(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

void list(const char* tag) {
  for (const SimEntry& entry : sim_list_all()) {
    bool dir = (entry.attributes & 0x10) != 0;
    std::cout << tag << ' ' << hexed(entry.path) << ' ' << (int)entry.attributes << ' '
              << (dir ? "dir" : hexed(entry.bytes)) << '\n';
  }
}

int refuse(int number, const std::string& line) {
  std::cerr << "qz_sim_row: line " << number << " not taken: " << line << '\n';
  return 2;
}

}  // namespace

int main() {
  con_flush();
  reset_machine();
  std::vector<std::string> env;
  std::string tail;
  int number = 0;
  for (std::string line; std::getline(std::cin, line);) {
    ++number;
    std::istringstream words(line);
    std::string key, a, b, c, bytes, more;
    words >> key >> a >> b >> c >> more;
    bool ok = more.empty();
    if (key == "dos") {
      sim_set_version((uint8_t)atoi(a.c_str()), (uint8_t)atoi(b.c_str()));
    } else if (key == "oem") {
      sim_set_oem((uint8_t)atoi(a.c_str()));
    } else if (key == "build") {
      sim_set_build((uint8_t)atoi(a.c_str()));
    } else if (key == "fold") {
      sim_set_fold((uint8_t)atoi(a.c_str()), (uint8_t)atoi(b.c_str()));
    } else if (key == "drive") {
      ok = ok && a.size() == 1;
      if (ok) sim_add_drive(a[0], (uint32_t)strtoul(b.c_str(), nullptr, 10));
    } else if (key == "env") {
      ok = ok && unhex(a, &bytes);
      env.push_back(bytes);
    } else if (key == "dir") {
      ok = ok && unhex(a, &bytes) && sim_mkdir(bytes, (uint8_t)(0x10 | atoi(b.c_str())));
    } else if (key == "file") {
      std::string path;
      ok = ok && unhex(a, &path) && unhex(c, &bytes) &&
           sim_write_file(path, bytes, (uint8_t)atoi(b.c_str()));
    } else if (key == "alias") {
      ok = ok && a.size() == 1 && (b == "mount" || b == "subst") && unhex(c, &bytes) &&
           sim_add_alias_drive(a[0], bytes,
                               b == "mount" ? SIM_ALIAS_MOUNT : SIM_ALIAS_SUBST);
    } else if (key == "join") {
      ok = ok && a.size() == 1 && unhex(b, &bytes) && sim_join_drive(a[0], bytes);
    } else if (key == "network") {
      ok = ok && a.size() == 1 && unhex(b, &bytes);
      if (ok) sim_set_network_name(a[0], bytes);
    } else if (key == "current") {
      ok = ok && unhex(a, &bytes) && bytes.size() >= 3;
      if (ok) sim_set_current(bytes[0], bytes.substr(2));
    } else if (key == "program") {
      ok = ok && unhex(a, &bytes);
      sim_set_program_path(bytes);
    } else if (key == "tail") {
      ok = ok && unhex(a, &tail);
    } else if (key == "keys") {
      // As in the DOS runners, standard input is a redirected file: a
      // question nobody expected meets the end of the keys.
      ok = ok && unhex(a, &bytes);
      sim_set_stdin(SIM_STDIN_FILE, bytes);
    } else if (!key.empty()) {
      ok = false;
    }
    if (!ok) return refuse(number, line);
  }
  sim_set_env(env);
  sim_set_command_tail(tail);
  sim_set_stdout_is_file(true);
  list("before");

  int status = sim_run(rt_start);

  // A wait for ever at 01h is a hang whatever status the run gives back.
  const char* outcome = status == SIM_RUN_HUNG || sim_hung() ? "hung"
                        : status == SIM_RUN_CTRL_C           ? "ctrl-c"
                        : status == SIM_RUN_RETURNED         ? "returned"
                                                             : "exited";
  std::cout << "outcome " << outcome << '\n'
            << "status " << status << '\n'
            << "out " << hexed(sim_stdout()) << '\n'
            << "open " << sim_open_files() << '\n'
            << "allocated " << sim_allocated_bytes() << '\n';
  list("after");
  std::cout << "end\n";
  return 0;
}
