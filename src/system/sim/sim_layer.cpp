// The raw services of services.h on the simulated MS-DOS: a layer in front
// of its plain services (sim_services.h) that logs every call and fails the
// ones the faults of sim_control.h select, before they change anything.
#include <algorithm>

#include "system/services.h"
#include "system/sim/sim_machine.h"
#include "system/sim/sim_services.h"

using namespace sim;

namespace {

// Counts the call against the faults set; the error of a fault that hits it
// (only when the call can fail in MS-DOS), else 0.
uint16_t take_fault(SimCall kind, bool can_fail) {
  uint16_t error = DOSERR_NONE;
  for (Fault& fault : machine().faults) {
    if (fault.kind != SIM_ANY && fault.kind != kind) continue;
    ++fault.seen;
    bool hit = fault.seen == fault.nth || (fault.persistent && fault.seen > fault.nth);
    if (hit && can_fail && error == DOSERR_NONE) error = fault.error;
  }
  return error;
}

// Whether MS-DOS can fail the call: the version, the current drive, a key
// and the startup data and memory figures it cannot.
enum Failing { CANNOT_FAIL, CAN_FAIL };

void log(SimLogEntry entry, int32_t result) {
  entry.result = result;
  machine().log.push_back(entry);
}

// One call: counted against the faults, failed by one that hits it, else
// handed to the plain service; logged whichever way it ends, also when the
// service ends the run (Ctrl-C, a wait for ever, the process end).
template <typename Service>
int32_t through(SimCall kind, const char* path, int32_t handle, uint32_t count,
                Failing failing, Service service) {
  Machine& m = machine();
  SimLogEntry entry{kind, path != nullptr ? path : "", handle, count, 0, DOSERR_NONE};
  uint16_t fault = take_fault(kind, failing == CAN_FAIL);
  if (fault != DOSERR_NONE) {
    m.last_error = fault;
    entry.error = fault;
    log(entry, -1);
    return -1;
  }
  m.call_error = DOSERR_NONE;
  int32_t result;
  try {
    result = service();
  } catch (const SimCtrlC&) {
    log(entry, SIM_RUN_CTRL_C);
    throw;
  } catch (const SimHang&) {
    log(entry, SIM_RUN_HUNG);
    throw;
  } catch (const SimExit& exit) {
    log(entry, exit.status);
    throw;
  }
  entry.error = m.call_error;
  log(entry, result);
  return result;
}

}  // namespace

uint16_t sys_last_error() { return machine().last_error; }

uint8_t sys_dos_major() {
  return (uint8_t)through(SIM_DOS_MAJOR, nullptr, -1, 0, CANNOT_FAIL, dos::dos_major);
}

uint8_t sys_dos_oem() {
  return (uint8_t)through(SIM_DOS_OEM, nullptr, -1, 0, CANNOT_FAIL, dos::dos_oem);
}

uint8_t sys_dos_build() {
  return (uint8_t)through(SIM_DOS_BUILD, nullptr, -1, 0, CANNOT_FAIL, dos::dos_build);
}

int32_t sys_create(const char* path, uint8_t attributes) {
  return through(SIM_CREATE, path, -1, attributes, CAN_FAIL,
                 [&] { return dos::create(path, attributes); });
}

int32_t sys_open(const char* path, uint8_t access) {
  return through(SIM_OPEN, path, -1, access, CAN_FAIL,
                 [&] { return dos::open(path, access); });
}

int32_t sys_close(int32_t handle) {
  return through(SIM_CLOSE, nullptr, handle, 0, CAN_FAIL,
                 [&] { return dos::close(handle); });
}

int32_t sys_read(int32_t handle, void* buffer, uint16_t count) {
  return through(SIM_READ, nullptr, handle, count, CAN_FAIL,
                 [&] { return dos::read(handle, buffer, count); });
}

int32_t sys_write(int32_t handle, const void* buffer, uint16_t count) {
  // A short write stores only part, as on a disk that fills up; every write
  // counts, the console's too.
  uint32_t allowed = count;
  for (ShortWrite& s : machine().short_writes)
    if (++s.seen == s.nth) allowed = std::min<uint32_t>(allowed, s.stored);
  return through(SIM_WRITE, nullptr, handle, count, CAN_FAIL, [&] {
    // Storing nothing of a non-empty write changes nothing: MS-DOS answers
    // such a write with a count of 0 (a write of 0 bytes would cut the file).
    if (count > 0 && allowed == 0) return 0;
    return dos::write(handle, buffer, (uint16_t)allowed);
  });
}

int32_t sys_seek(int32_t handle, int32_t offset, uint8_t origin) {
  return through(SIM_SEEK, nullptr, handle, (uint32_t)offset, CAN_FAIL,
                 [&] { return dos::seek(handle, offset, origin); });
}

int32_t sys_delete(const char* path) {
  return through(SIM_DELETE, path, -1, 0, CAN_FAIL,
                 [&] { return dos::delete_file(path); });
}

int32_t sys_get_attributes(const char* path) {
  return through(SIM_GET_ATTRIBUTES, path, -1, 0, CAN_FAIL,
                 [&] { return dos::get_attributes(path); });
}

int32_t sys_rename(const char* from, const char* to) {
  return through(SIM_RENAME, from, -1, 0, CAN_FAIL,
                 [&] { return dos::rename(from, to); });
}

// The simulated disk holds no buffers: every write is on it at once.
void sys_disk_reset() {
  through(SIM_DISK_RESET, nullptr, -1, 0, CANNOT_FAIL, [] { return 0; });
}

int32_t sys_find_first(const char* pattern, uint8_t attributes) {
  return through(SIM_FIND_FIRST, pattern, -1, attributes, CAN_FAIL,
                 [&] { return dos::find_first(pattern, attributes); });
}

int32_t sys_current_drive() {
  return through(SIM_CURRENT_DRIVE, nullptr, -1, 0, CANNOT_FAIL, dos::current_drive);
}

int32_t sys_current_dir(uint8_t drive, char* buffer) {
  return through(SIM_CURRENT_DIR, nullptr, -1, drive, CAN_FAIL,
                 [&] { return dos::current_dir(drive, buffer); });
}

int32_t sys_truename(const char* path, char* buffer) {
  return through(SIM_TRUENAME, path, -1, 0, CAN_FAIL,
                 [&] { return dos::truename(path, buffer); });
}

int32_t sys_drive_entry(uint8_t drive, char* path) {
  return through(SIM_DRIVE_ENTRY, nullptr, -1, drive, CAN_FAIL,
                 [&] { return dos::drive_entry(drive, path); });
}

int32_t sys_device_info(int32_t handle) {
  return through(SIM_DEVICE_INFO, nullptr, handle, 0, CAN_FAIL,
                 [&] { return dos::device_info(handle); });
}

int32_t sys_input_status(int32_t handle) {
  return through(SIM_INPUT_STATUS, nullptr, handle, 0, CAN_FAIL,
                 [&] { return dos::input_status(handle); });
}

uint8_t sys_key_echo() {
  return (uint8_t)through(SIM_KEY_ECHO, nullptr, -1, 0, CANNOT_FAIL, dos::key_echo);
}

int32_t sys_command_tail(char* out, int32_t size) {
  return through(SIM_COMMAND_TAIL, nullptr, -1, (uint32_t)size, CANNOT_FAIL,
                 [&] { return dos::command_tail(out, size); });
}

int32_t sys_program_path(char* out, int32_t size) {
  return through(SIM_PROGRAM_PATH, nullptr, -1, (uint32_t)size, CANNOT_FAIL,
                 [&] { return dos::program_path(out, size); });
}

int32_t sys_env_string(int32_t index, char* out, int32_t size) {
  return through(SIM_ENV_STRING, nullptr, -1, (uint32_t)index, CANNOT_FAIL,
                 [&] { return dos::env_string(index, out, size); });
}

uint16_t sys_mem_avail() {
  return (uint16_t)through(SIM_MEM_AVAIL, nullptr, -1, 0, CANNOT_FAIL, dos::mem_avail);
}

void* sys_mem_alloc(uint16_t size) {
  void* block = nullptr;
  // A fault, as a failed allocation, gives a null pointer.
  through(SIM_MEM_ALLOC, nullptr, -1, size, CAN_FAIL, [&] {
    block = dos::mem_alloc(size);
    return block != nullptr ? 0 : -1;
  });
  return block;
}

void sys_mem_release(void* block) {
  // The entry tells the size given back.
  auto found = machine().blocks.find(block);
  uint32_t size = found == machine().blocks.end() ? 0 : found->second;
  through(SIM_MEM_RELEASE, nullptr, -1, size, CANNOT_FAIL,
          [&] { return dos::mem_release(block); });
}

void sys_exit(uint8_t status) {
  through(SIM_EXIT, nullptr, -1, status, CANNOT_FAIL,
          [&]() -> int32_t { dos::exit(status); });
  // dos::exit does not return; this keeps [[noreturn]] true for the compiler.
  throw SimExit{status};
}
