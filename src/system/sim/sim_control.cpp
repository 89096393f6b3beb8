// Test controls of the simulated MS-DOS: reset, process setup, faults, the
// call log and running a process.
#include <stdlib.h>

#include <algorithm>

#include "system/sim/sim_machine.h"

namespace sim {

// Holds the whole simulated MS-DOS in one Machine, which tests set up, run and inspect through the
// functions here. Setters write its fields, faults queue up in its lists, and the queries read its
// log and counters back. A test resets first, then sets up, then calls sim_run, which turns the
// exceptions that end a process into a status. The Machine is made on first use and never
// destroyed, so it stays usable during static destruction.
Machine& machine() {
  static Machine* the_machine = new Machine();
  return *the_machine;
}

}  // namespace sim

using namespace sim;

namespace {

struct CallInfo {
  const char* name;
  int function;
};

// Indexed by SimCall, so the rows must keep the enum's order: SIM_CREATE is 2 and finds "create",
// 3Ch. A kind without a row would get a null name and function 0.
const CallInfo kCalls[SIM_CALL_KINDS] = {
    {"any", -1},
    {"dos_major", -1},
    {"create", 0x3C},
    {"open", 0x3D},
    {"close", 0x3E},
    {"read", 0x3F},
    {"write", 0x40},
    {"seek", 0x42},
    {"delete", 0x41},
    {"find_first", 0x4E},
    {"current_drive", 0x19},
    {"current_dir", 0x47},
    {"truename", 0x60},
    {"device_info", 0x44},
    {"input_status", 0x44},
    {"key_echo", 0x01},
    {"command_tail", -1},
    {"program_path", -1},
    {"env_string", -1},
    {"mem_avail", -1},
    {"mem_alloc", -1},
    {"mem_release", -1},
    {"exit", 0x4C},
    {"dos_oem", -1},
    {"get_attributes", 0x43},
    {"rename", 0x56},
    {"disk_reset", 0x0D},
    {"drive_entry", 0x52},
    {"dos_build", 0x30},
};

void release_all_blocks() {
  Machine& m = machine();
  for (const auto& block : m.blocks) free(block.first);
  m.blocks.clear();
  m.allocated = 0;
}

}  // namespace

const char* sim_call_name(SimCall kind) {
  return kind >= 0 && kind < SIM_CALL_KINDS ? kCalls[kind].name : "?";
}

int sim_call_function(SimCall kind) {
  return kind >= 0 && kind < SIM_CALL_KINDS ? kCalls[kind].function : -1;
}

void sim_reset() {
  // Blocks a failed test left behind are freed here, so that one test's leak
  // is not reported against the whole binary.
  release_all_blocks();
  // Assigned in place, so references from machine() stay valid. This drops the block list, which
  // is why the blocks are freed before it.
  machine() = Machine();
}

void sim_set_oem(uint8_t oem) { machine().oem = oem; }

void sim_set_build(uint8_t build) { machine().build = build; }

void sim_set_version(uint8_t major, uint8_t minor) {
  machine().major = major;
  machine().minor = minor;
}

void sim_set_command_tail(const std::string& tail) {
  machine().command_tail = tail.substr(0, MAX_COMMAND_TAIL);
}

void sim_set_program_path(const std::string& path) { machine().program_path = path; }

void sim_set_env(const std::vector<std::string>& strings) {
  machine().environment = strings;
}

void sim_set_free_memory(uint16_t bytes) { machine().free_memory = bytes; }

void sim_set_max_handles(int count) {
  // Never below the predefined handles, which count against the limit.
  machine().max_handles = std::max<int>(count, FIRST_FILE_HANDLE);
}

void sim_set_stdin(SimStdin kind, const std::string& keys) {
  Machine& m = machine();
  m.stdin_kind = kind;
  m.keys = keys;
  // An index kept from a longer key string could pass the end of the new one and spoil the
  // subtraction in sim_keys_left.
  m.next_key = 0;
}

void sim_set_stdout_is_file(bool is_file) { machine().stdout_is_file = is_file; }

const std::string& sim_stdout() { return machine().out; }

int sim_keys_left() {
  const Machine& m = machine();
  return (int)(m.keys.size() - m.next_key);
}

void sim_fail_call(SimCall kind, int nth, uint16_t error, bool persistent) {
  machine().faults.push_back({kind, nth, error, persistent, 0});
}

void sim_short_write(int nth, uint16_t stored) {
  machine().short_writes.push_back({nth, stored, 0});
}

void sim_clear_faults() {
  Machine& m = machine();
  m.faults.clear();
  m.short_writes.clear();
}

const std::vector<SimLogEntry>& sim_log() { return machine().log; }

int sim_count(SimCall kind) {
  const std::vector<SimLogEntry>& log = machine().log;
  // SIM_ANY is a selector, so comparing it with the entries' kinds would not count every call.
  if (kind == SIM_ANY) return (int)log.size();
  return (int)std::count_if(log.begin(), log.end(),
                            [kind](const SimLogEntry& e) { return e.kind == kind; });
}

int sim_open_files() { return (int)machine().files.size(); }

uint32_t sim_allocated_bytes() { return machine().allocated; }

int sim_bad_releases() { return machine().bad_releases; }

// Statuses are 0 to 255 and the other outcomes negative, so they cannot be confused. Other
// exceptions pass through to the caller.
int sim_run(void (*entry)()) {
  try {
    entry();
  } catch (const SimExit& exit) {
    return exit.status;
  } catch (const SimCtrlC&) {
    return SIM_RUN_CTRL_C;
  } catch (const SimHang&) {
    return SIM_RUN_HUNG;
  }
  return SIM_RUN_RETURNED;
}

bool sim_hung() { return machine().hung; }
