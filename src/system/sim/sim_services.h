// The simulated MS-DOS's own services, plain: the same calls as services.h,
// answered as MS-DOS answers them, with no log and no faults. A failure
// returns -1 (a null pointer for mem_alloc) with its error in
// machine().last_error and machine().call_error. Only the layer in front
// (sim_layer.cpp) calls them.
#ifndef QZ_SYSTEM_SIM_SIM_SERVICES_H
#define QZ_SYSTEM_SIM_SIM_SERVICES_H

#include <stdint.h>

namespace sim {
namespace dos {

uint8_t dos_major();
uint8_t dos_oem();
uint8_t dos_build();
int32_t create(const char* path, uint8_t attributes);
int32_t open(const char* path, uint8_t access);
int32_t close(int32_t handle);
int32_t read(int32_t handle, void* buffer, uint16_t count);
int32_t write(int32_t handle, const void* buffer, uint16_t count);
int32_t seek(int32_t handle, int32_t offset, uint8_t origin);
int32_t delete_file(const char* path);
int32_t get_attributes(const char* path);
int32_t rename(const char* from, const char* to);
int32_t find_first(const char* pattern, uint8_t attributes);
int32_t current_drive();
int32_t current_dir(uint8_t drive, char* buffer);
int32_t truename(const char* path, char* buffer);
int32_t drive_entry(uint8_t drive, char* path);
int32_t device_info(int32_t handle);
int32_t input_status(int32_t handle);
// May end the run: SimCtrlC as MS-DOS's Ctrl-C handling, SimHang where
// MS-DOS would wait for ever (read of standard input too).
uint8_t key_echo();
int32_t command_tail(char* out, int32_t size);
int32_t program_path(char* out, int32_t size);
int32_t env_string(int32_t index, char* out, int32_t size);
uint16_t mem_avail();
void* mem_alloc(uint16_t size);
// -1 for a pointer that is not a live block (counted, not freed).
int32_t mem_release(void* block);
[[noreturn]] void exit(uint8_t status);

}  // namespace dos
}  // namespace sim

#endif
