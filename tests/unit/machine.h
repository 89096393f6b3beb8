// A small simulated machine for the install steps' tests: a floppy A: with
// the installer and the driver, and a hard disk C:.
#ifndef QZ_TESTS_MACHINE_H
#define QZ_TESTS_MACHINE_H

#include <string>

#include "reset_machine.h"
#include "system/console.h"
#include "system/sim/sim_control.h"

// What the steps printed; text held back for a redirected output is written
// out first.
inline std::string console_text() {
  con_flush();
  return sim_stdout();
}

inline const std::string& sample_driver() {
  static const std::string bytes = [] {
    std::string b;
    for (int i = 0; i < 256; i++) b.push_back((char)i);
    return b;
  }();
  return bytes;
}

inline void standard_machine(const std::string& keys = "") {
  reset_machine();
  sim_set_version(3, 30);
  sim_add_drive('A', 1457664);
  sim_add_drive('C', 20000000);
  sim_write_file("A:\\QZSETUP.EXE", "MZ");
  sim_write_file("A:\\QZDEVICE.SYS", sample_driver());
  sim_mkdir("C:\\DRIVERS");
  sim_write_file("C:\\DRIVERS\\README.TXT", "x");
  sim_set_program_path("A:\\QZSETUP.EXE");
  sim_set_current('A', "\\");
  sim_set_env({"COMSPEC=C:\\COMMAND.COM"});
  sim_set_stdin(SIM_STDIN_FILE, keys);
  sim_set_stdout_is_file(true);
}

#endif
