// Console output through a buffer that only a redirected standard output
// uses, and keys from standard input with its end recognised.
#include "system/console.h"

#include <stdarg.h>

#include "system/layer_reset.h"
#include "system/services.h"
#include "system/text.h"

namespace {

enum { OUTPUT_BUFFER = 512, FORMAT_BUFFER = 256 };

// What a standard handle is. NOT_ASKED is 0, the state .bss starts in.
enum : uint8_t { KIND_NOT_ASKED, KIND_DEVICE, KIND_NUL, KIND_FILE, KIND_NO_ANSWER };

// Output waiting for standard output; only ever non-empty while standard
// output is a file.
char pending[OUTPUT_BUFFER];
int32_t pending_length;
// The kinds of standard input and output, by handle.
uint8_t handle_kind[2];

uint8_t kind_from_info(int32_t info) {
  if (info < 0) return KIND_NO_ANSWER;
  if (!(info & DOS_DEVINFO_IS_DEVICE)) return KIND_FILE;
  return (info & DOS_DEVINFO_NUL) ? KIND_NUL : KIND_DEVICE;
}

// 44h/00h once per handle and run: what a standard handle is connected to
// is settled when the program starts and does not change while it runs.
uint8_t kind_of(int32_t handle) {
  if (handle_kind[handle] == KIND_NOT_ASKED)
    handle_kind[handle] = kind_from_info(sys_device_info(handle));
  return handle_kind[handle];
}

void emit(char c) {
  if (pending_length == OUTPUT_BUFFER) con_flush();
  pending[pending_length++] = c;
}

}  // namespace

void con_flush() {
  if (pending_length > 0) sys_write(DOS_STDOUT, pending, (uint16_t)pending_length);
  pending_length = 0;
}

void con_print(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '\n') emit('\r');
    emit(*text);
  }
  // On the console a question must be on the screen before its key is read.
  // Without an answer, write through: nothing is then lost at a crash.
  if (kind_of(DOS_STDOUT) != KIND_FILE) con_flush();
}

void con_printf(const char* format, ...) {
  char text[FORMAT_BUFFER];
  va_list args;
  va_start(args, format);
  txt_vformat(text, sizeof text, format, args);
  va_end(args);
  con_print(text);
}

int32_t con_read_key() {
  // MS-DOS echoes the key itself: what was printed before must be out first.
  con_flush();
  // NUL always reports ready and reads 0, and at the end of a redirected
  // file 01h never returns on MS-DOS 4.00 (DOSBox returns without a key):
  // neither ever gives one. The input status is asked before every key, as
  // a file runs out between two of them.
  uint8_t kind = kind_of(DOS_STDIN);
  if (kind == KIND_NUL) return KEY_END_OF_INPUT;
  if (kind == KIND_FILE && sys_input_status(DOS_STDIN) == 0) return KEY_END_OF_INPUT;
  return sys_key_echo();
}

int32_t con_ask(const char* question) {
  con_print(question);
  int32_t key = con_read_key();
  con_print("\n");
  return key;
}

void con_reset() {
  pending_length = 0;
  handle_kind[DOS_STDIN] = KIND_NOT_ASKED;
  handle_kind[DOS_STDOUT] = KIND_NOT_ASKED;
}
