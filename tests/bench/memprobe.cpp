// MEMPROBE.EXE: runs the MS-DOS backend on its own and prints what the
// services answer, one "name: value" line each. With no argument it reports
// the startup data, the free memory and the heap's behaviour; the letters
// F (files and devices) and K (keys from standard input) add probes, and S
// ends it with status 3 instead of 0. (Letters of "MEMPROBE.EXE" are left
// out: DOSBox's loadfix passes the program's name in the tail.)
#include "system/runtime.h"
#include "system/services.h"

namespace {

void put(const char* text) {
  uint16_t length = 0;
  while (text[length] != '\0') ++length;
  sys_write(DOS_STDOUT, text, length);
}

void put_number(int32_t value) {
  char digits[12];
  int32_t at = sizeof digits;
  digits[--at] = '\0';
  uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  do {
    digits[--at] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--at] = '-';
  put(digits + at);
}

void put_hex(uint32_t value, int32_t places) {
  char digits[9];
  digits[places] = '\0';
  for (int32_t i = places - 1; i >= 0; --i, value >>= 4)
    digits[i] = "0123456789ABCDEF"[value & 15];
  put(digits);
}

void line(const char* name, int32_t value) {
  put(name);
  put(": ");
  put_number(value);
  put("\r\n");
}

// A result, or "-1 error N" for a failed call.
void result(const char* name, int32_t value, int32_t hex_places) {
  put(name);
  put(": ");
  if (value < 0) {
    put("-1 error ");
    put_number(sys_last_error());
  } else if (hex_places > 0) {
    put_hex((uint32_t)value, hex_places);
    put("h");
  } else {
    put_number(value);
  }
  put("\r\n");
}

void text_line(const char* name, const char* text, int32_t length) {
  put(name);
  put(": [");
  if (length >= 0) put(text);
  put("] ");
  put_number(length);
  put("\r\n");
}

void check(const char* name, bool good) {
  put(name);
  put(good ? ": ok\r\n" : ": FAILED\r\n");
}

// A block of the whole free size must be had, before anything else and
// after earlier blocks were released in either order.
void probe_heap() {
  uint16_t all = sys_mem_avail();
  void* whole = sys_mem_alloc(all);
  check("heap whole block", whole != nullptr && sys_mem_avail() == 0);
  check("heap block beyond free", sys_mem_alloc(2) == nullptr);
  sys_mem_release(whole);
  check("heap whole back", sys_mem_avail() == all);
  check("heap one more than free", sys_mem_alloc((uint16_t)(all + 1)) == nullptr);

  // An odd size, which the heap rounds up.
  uint16_t low_size = (uint16_t)(all / 3 | 1);
  char* low = (char*)sys_mem_alloc(low_size);
  char* high = (char*)sys_mem_alloc((uint16_t)(all / 3));
  check("heap two blocks", low != nullptr && high != nullptr && high >= low + low_size);
  sys_mem_release(low);
  check("heap lower released first", sys_mem_avail() < all);
  sys_mem_release(high);
  check("heap all back", sys_mem_avail() == all);

  // The full free size written end to end, while the stack (above it) is in
  // use: a heap that overlapped the stack would crash here.
  char* fill = (char*)sys_mem_alloc(all);
  if (fill != nullptr) {
    __builtin_memset(fill, 0xA5, all);
    bool intact = true;
    for (uint16_t i = 0; i < all; ++i) intact = intact && (uint8_t)fill[i] == 0xA5;
    check("heap whole block written", intact);
    sys_mem_release(fill);
  }
}

// The routines of compiler_support.cpp, called with a count the compiler
// cannot see so that they are not expanded inline.
void probe_memory_routines() {
  volatile uint16_t five = 5;
  char text[12] = "0123456789";
  __builtin_memmove(text + 2, text, five);
  bool up = __builtin_memcmp(text, "0101234789", 10) == 0;
  __builtin_memmove(text, text + 3, five);
  bool down = __builtin_memcmp(text, "1234734789", 10) == 0;
  __builtin_memset(text, 'x', five);
  __builtin_memcpy(text + 8, "ab", (uint16_t)(five - 3));
  bool rest = __builtin_memcmp(text, "xxxxx347ab", 10) == 0 &&
              __builtin_memcmp("abc", "abd", five - 2) < 0 &&
              __builtin_memcmp("abd", "abc", five - 2) > 0;
  check("memmove up, memmove down, memset, memcpy, memcmp", up && down && rest);
}

void probe_startup() {
  char field[130];
  line("dos major", sys_dos_major());
  text_line("tail", field, sys_command_tail(field, sizeof field));
  text_line("program path", field, sys_program_path(field, sizeof field));
  for (int32_t i = 0;; ++i) {
    int32_t length = sys_env_string(i, field, sizeof field);
    if (length < 0) break;
    text_line("env", field, length);
  }
  line("current drive", sys_current_drive());
  text_line("current dir", field, sys_current_dir(0, field) < 0 ? -1 : 0);
  text_line("truename of probe.tmp", field,
            sys_truename("probe.tmp", field) < 0 ? -(int32_t)sys_last_error() : 0);
  result("stdin device info", sys_device_info(DOS_STDIN), 4);
  result("stdout device info", sys_device_info(DOS_STDOUT), 4);
  result("find first *.*", sys_find_first("*.*", 0), 0);
  result("find first missing", sys_find_first("NOSUCH.XYZ", 0), 0);
  result("find first missing dir", sys_find_first("NOSUCH\\*.*", 0), 0);
}

void probe_files() {
  const char* name = "PROBE.TMP";
  int32_t handle = sys_create(name, DOS_ATTR_NORMAL);
  result("create", handle, 0);
  result("write 10", sys_write(handle, "0123456789", 10), 0);
  result("seek 4", sys_seek(handle, 4, DOS_SEEK_SET), 0);
  result("write 0 at 4", sys_write(handle, "", 0), 0);
  result("size after write 0", sys_seek(handle, 0, DOS_SEEK_END), 0);
  result("seek 70000 from start", sys_seek(handle, 70000, DOS_SEEK_SET), 0);
  result("write 0 at 70000", sys_write(handle, "", 0), 0);
  result("size after extend", sys_seek(handle, 0, DOS_SEEK_END), 0);
  result("seek -1 from start", sys_seek(handle, -1, DOS_SEEK_SET), 0);
  result("file device info", sys_device_info(handle), 4);
  result("file input status after write", sys_input_status(handle), 2);
  sys_seek(handle, 0, DOS_SEEK_SET);
  result("file input status at start", sys_input_status(handle), 2);
  result("close", sys_close(handle), 0);
  result("close again", sys_close(handle), 0);

  handle = sys_open(name, DOS_OPEN_READ);
  char buffer[8];
  result("open read", handle, 0);
  result("read 8", sys_read(handle, buffer, 8), 0);
  result("write on read-only handle", sys_write(handle, "x", 1), 0);
  sys_seek(handle, 0, DOS_SEEK_END);
  result("read at end", sys_read(handle, buffer, 8), 0);
  result("file input status at end", sys_input_status(handle), 2);
  sys_close(handle);
  result("delete", sys_delete(name), 0);
  result("delete again", sys_delete(name), 0);
  result("open missing", sys_open(name, DOS_OPEN_READ_WRITE), 0);
  result("open missing dir", sys_open("NOSUCH\\X.Y", DOS_OPEN_READ_WRITE), 0);

  handle = sys_open("NUL", DOS_OPEN_READ_WRITE);
  result("NUL device info", sys_device_info(handle), 4);
  result("NUL input status", sys_input_status(handle), 2);
  sys_close(handle);
  handle = sys_open("CON", DOS_OPEN_READ_WRITE);
  result("CON device info", sys_device_info(handle), 4);
  sys_close(handle);
  result("bad handle device info", sys_device_info(99), 4);
}

// Keys from standard input while it reports input remaining, at most 20.
void probe_keys() {
  for (int32_t i = 0; i < 20; ++i) {
    int32_t status = sys_input_status(DOS_STDIN);
    result("stdin status", status, 2);
    if (status == 0) break;
    put("\r\n");
    uint8_t key = sys_key_echo();
    put("\r\n");
    result("key", key, 2);
  }
}

}  // namespace

void rt_start() {
  // First, before anything takes memory.
  line("free memory", sys_mem_avail());
  char tail[130];
  sys_command_tail(tail, sizeof tail);
  probe_startup();
  probe_heap();
  probe_memory_routines();
  uint8_t status = 0;
  for (const char* c = tail; *c != '\0'; ++c) {
    if (*c == 'F' || *c == 'f') probe_files();
    if (*c == 'K' || *c == 'k') probe_keys();
    if (*c == 'S' || *c == 's') status = 3;
  }
  sys_exit(status);
}
