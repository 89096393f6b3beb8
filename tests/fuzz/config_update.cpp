// update_config_sys on the simulated MS-DOS, with the CONFIG.SYS bytes, the
// activation, the free memory, the disk space, one injected fault and a
// power cut taken from the input.
//
// Input: seven bytes of settings, then CONFIG.SYS.
//   0  bits 0-1: activation (only bit 0 counts); bit 2: no CONFIG.SYS; bit 3:
//      an older CONFIG.QZ5; bit 4: CONFIG.SYS read-only; bit 5: the older
//      CONFIG.QZ5 read-only; bit 6: free memory near the file's size; bit 7:
//      a nearly full disk
//   1, 2  free memory: the size less 64 plus byte 1 (bit 6), else byte 1 +
//      256 * byte 2
//   3  free disk space in units of 8 bytes (bit 7)
//   4  the call that fails, counted from 1; 0: none
//   5  bits 0-2: which kind of call; bits 3-4: the MS-DOS error; bit 5: that
//      call and every later one fail; bit 6: the write stores only byte 6's
//      count of bytes instead; bit 7: the kernel is FreeDOS's (OEM FDh),
//      which reads the line prefixes ("!", "?", "1?")
//   6  see byte 5; without bit 6 there, the power is cut after this many
//      calls (0: no cut)
#include <string>

#include "config/update_config.h"
#include "config_reference.h"
#include "fuzz_support.h"
#include "reset_machine.h"
#include "system/sim/sim_control.h"

namespace {

const char* const CONFIG = "C:\\CONFIG.SYS";
const char* const BACKUP = "C:\\CONFIG.QZ5";
// CONFIG.SYS's new contents, whole, while they wait to take its place.
const char* const NEW_CONFIG = "C:\\CONFIG.QZN";
const std::string OLDER_BACKUP = "FILES=10\r\n";
const char ON_LINE[] = "DEVICE = C:\\QZDEVICE.SYS /B\n";
const char OFF_LINE[] = "DEVICE = C:\\QZDEVICE.SYS\n";

const SimCall FAULT_KINDS[8] = {SIM_ANY,   SIM_OPEN, SIM_CREATE, SIM_READ,
                                SIM_WRITE, SIM_SEEK, SIM_DELETE, SIM_MEM_ALLOC};
// Errors MS-DOS can give for a file that exists. "File not found" for one
// would make the create-or-empty open create it anew, which is right for a
// file that is really missing.
const uint16_t FAULT_ERRORS[4] = {DOSERR_ACCESS_DENIED, DOSERR_GENERAL_FAILURE,
                                  DOSERR_TOO_MANY_OPEN, DOSERR_DRIVE_NOT_READY};

bool is_line_end(char c) { return c == FUZZ_CR || c == FUZZ_LF; }

// What MS-DOS reads of CONFIG.SYS after a successful update of `data` (what
// it read before): the first device line with its switch as wanted, or the
// new line on a line of its own behind the data.
std::string updated_text(std::string data, bool on, bool freedos,
                         const std::string& line) {
  size_t match = 0;
  if (reference::find_device_line(data, freedos ? reference::FREEDOS : reference::MSDOS,
                                  &match)) {
    size_t place = 0;
    bool has_switch = reference::find_b_switch(data, match, &place);
    if (!has_switch && on) data.insert(place, " /B");
    if (has_switch && !on) data.replace(place, 2, "  ");
    return data;
  }
  if (data.empty() || !is_line_end(data.back())) data.push_back(FUZZ_LF);
  return data + line;
}

// One update as a process of its own, so that a power cut can end it.
struct Update {
  const char* line;
  Activation activation;
  ResultCode result;
};
Update update;

void run_update() {
  update.result = update_config_sys(CONFIG, update.line, update.activation);
}

bool close_failed() {
  for (const SimLogEntry& entry : sim_log())
    if (entry.kind == SIM_CLOSE && entry.result < 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  uint8_t flags = input.byte();
  uint8_t memory_low = input.byte();
  uint8_t memory_high = input.byte();
  uint8_t disk = input.byte();
  uint8_t fault_nth = input.byte();
  uint8_t fault = input.byte();
  uint8_t stored = input.byte();
  std::string original = input.rest();
  if (original.size() > 0xFFFF) return 0;

  bool on = (flags & 1) != 0;
  Activation activation = on            ? Activation::ON
                          : (flags & 2) ? Activation::OFF
                                        : Activation::UNSET;
  bool absent = (flags & 0x04) != 0;
  bool older_backup = (flags & 0x08) != 0;
  const std::string line = on ? ON_LINE : OFF_LINE;
  bool freedos = (fault & 0x80) != 0;

  bool short_write = (fault & 0x40) != 0;
  int cut = short_write ? 0 : stored;
  auto start = [&] {
    reset_machine();
    if (freedos) sim_set_oem(0xFD);
    sim_add_drive('C', (flags & 0x80) ? disk * 8u : 20000000u);
    if (!absent) sim_write_file(CONFIG, original, (flags & 0x10) ? 0x21 : 0x20);
    if (older_backup) sim_write_file(BACKUP, OLDER_BACKUP, (flags & 0x20) ? 0x21 : 0x20);
    int memory = (flags & 0x40) ? (int)original.size() - 64 + memory_low
                                : memory_low + 256 * memory_high;
    sim_set_free_memory((uint16_t)(memory < 0 ? 0 : memory > 0xFFFF ? 0xFFFF : memory));
    if (fault_nth != 0 && short_write)
      sim_short_write(fault_nth, stored);
    else if (fault_nth != 0)
      sim_fail_call(FAULT_KINDS[fault & 7], fault_nth, FAULT_ERRORS[(fault >> 3) & 3],
                    (fault & 0x20) != 0);
  };
  update = {line.c_str(), activation, RC_OK};
  std::string read_before = absent ? "" : text_read_of(original);

  if (cut != 0) {
    // The same update uncut first: what it leaves is one of the two states
    // a cut may leave CONFIG.SYS in, the user's file being the other.
    start();
    FUZZ_CHECK(sim_run(run_update) == SIM_RUN_RETURNED);
    bool uncut_ok = update.result == RC_OK;
    bool uncut_present = sim_exists(CONFIG);
    std::string uncut = sim_read_file(CONFIG);

    start();
    sim_cut_power(cut);
    if (sim_run(run_update) == SIM_RUN_POWER_CUT) {
      std::string now = sim_read_file(CONFIG);
      if (sim_exists(CONFIG)) {
        FUZZ_CHECK((!absent && now == original) || (uncut_present && now == uncut));
      } else if (!absent) {
        // Gone only while its new contents wait beside it, whole.
        FUZZ_CHECK(sim_exists(NEW_CONFIG));
        std::string waiting = sim_read_file(NEW_CONFIG);
        FUZZ_CHECK(uncut_ok ? waiting == uncut
                            : text_read_of(waiting) ==
                                  updated_text(read_before, on, freedos, line));
      }
      // A byte-exact copy of the user's file is left.
      if (!absent) {
        bool final_cut = !original.empty() && original.back() == FUZZ_CTRL_Z &&
                         now == original.substr(0, original.size() - 1) &&
                         uncut_present && now == uncut;
        FUZZ_CHECK(now == original || final_cut ||
                   (sim_exists(BACKUP) && sim_read_file(BACKUP) == original));
      }
      return 0;
    }
    // The cut would have come after the update's last call: judged as
    // uncut.
  } else {
    start();
    run_update();
  }
  ResultCode result = update.result;
  sim_clear_faults();

  FUZZ_CHECK(result == RC_OK || result == RC_NO_MEMORY || result == RC_DISK_FULL ||
             result == RC_CONFIG_FAILED);
  // A close MS-DOS refused leaves its handle open; that is not a leak.
  FUZZ_CHECK(sim_open_files() == 0 || close_failed());
  FUZZ_CHECK(sim_allocated_bytes() == 0 && sim_bad_releases() == 0);

  std::string after = sim_read_file(CONFIG);
  bool backed_up = sim_exists(BACKUP) && sim_read_file(BACKUP) == original;
  if (absent) {
    // Nothing to save: an older backup is left as it was.
    FUZZ_CHECK(sim_exists(BACKUP) == older_backup);
    if (older_backup) FUZZ_CHECK(sim_read_file(BACKUP) == OLDER_BACKUP);
  } else {
    // A byte-exact copy of the original survives every outcome.
    bool final_cut = !original.empty() && original.back() == FUZZ_CTRL_Z &&
                     after == original.substr(0, original.size() - 1);
    FUZZ_CHECK(after == original || final_cut || backed_up);
  }
  if (result != RC_OK) return 0;

  if (!absent) FUZZ_CHECK(backed_up);
  // What MS-DOS reads now, up to the first Ctrl-Z, holds the device line or
  // the switch as wanted, and nothing from behind a Ctrl-Z that ended the
  // data before; a fault that let the step succeed changed none of that.
  FUZZ_CHECK(text_read_of(after) == updated_text(read_before, on, freedos, line));
  return 0;
}
