// The process's startup data: the command tail copied by the startup, and
// the environment block with the program path behind it, read in place
// through FS (set to it by the startup).
#include "system/dos/startup_data.h"
#include "system/services.h"
#include "system/text.h"

static_assert(DOS_ERROR_INVALID_FUNCTION == DOSERR_INVALID_FUNCTION,
              "int21.S answers MS-DOS 2's missing 60h with this code");
static_assert(DOS_ERROR_INVALID_DRIVE == DOSERR_INVALID_DRIVE,
              "int21.S answers a drive past LASTDRIVE with this code");
static_assert(DOS_CDS_PATH_SIZE == DOS_DRIVE_ENTRY_PATH_SIZE,
              "int21.S copies the whole path field");

namespace {

// Environments are at most 32 KB; the bound keeps a damaged one from
// sending a scan round the segment.
const uint16_t ENV_LIMIT = 0x8000;

uint8_t env_byte(uint16_t offset) {
  uint8_t value;
  // A 16-bit address in BX: no address-size prefix and no widening.
  asm("movb %%fs:(%1), %0" : "=q"(value) : "b"(offset));
  return value;
}

// Offset of environment string `index`, or of the empty string that ends
// the strings when there are fewer (always for index -1).
uint16_t env_skip(int32_t index) {
  uint16_t at = 0;
  for (; index != 0 && at < ENV_LIMIT && env_byte(at) != 0; --index)
    while (at < ENV_LIMIT && env_byte(at++) != 0) {
    }
  return at;
}

// The string at `offset` into a field of `size` bytes; its full length, or
// -1 when it is empty.
int32_t copy_env_string(uint16_t offset, char* out, int32_t size) {
  int32_t length = 0;
  for (uint8_t c;
       offset + length < ENV_LIMIT && (c = env_byte((uint16_t)(offset + length))) != 0;
       ++length)
    if (length + 1 < size) out[length] = (char)c;
  if (size > 0) out[length < size ? length : size - 1] = '\0';
  return length != 0 ? length : -1;
}

}  // namespace

uint8_t sys_dos_major() { return (uint8_t)dos_version; }

uint8_t sys_dos_oem() { return (uint8_t)(dos_version >> 8); }

int32_t sys_command_tail(char* out, int32_t size) {
  int32_t stored = dos_tail_copy[0];
  if (stored > DOS_TAIL_COPY_SIZE - 1) stored = DOS_TAIL_COPY_SIZE - 1;
  return txt_copy_cut(out, size, (const char*)dos_tail_copy + 1, stored, '\r');
}

int32_t sys_program_path(char* out, int32_t size) {
  // MS-DOS 2 leaves no path behind the environment.
  if (dos_env_segment == 0 || sys_dos_major() < 3) return -1;
  uint16_t end = env_skip(-1);
  // An empty environment may be one zero byte or two.
  if (end == 0 && env_byte(1) == 0) end = 1;
  // Behind the strings' end a word counts the strings that follow: the path.
  if (env_byte((uint16_t)(end + 1)) == 0 && env_byte((uint16_t)(end + 2)) == 0) return -1;
  return copy_env_string((uint16_t)(end + 3), out, size);
}

int32_t sys_env_string(int32_t index, char* out, int32_t size) {
  if (dos_env_segment == 0 || index < 0) return -1;
  return copy_env_string(env_skip(index), out, size);
}
