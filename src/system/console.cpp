#include "system/console.h"

#include <stdarg.h>

#include "system/services.h"
#include "system/text.h"

namespace {

enum { OUTPUT_BUFFER = 512, FORMAT_BUFFER = 256 };

// Output waiting for standard output; only ever non-empty while standard
// output is a file.
char pending[OUTPUT_BUFFER];
int32_t pending_length;
bool to_device;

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
  // 44h/00h is asked whenever nothing is held back, so that the buffer's
  // contents always belong to the kind of output they were collected for.
  if (pending_length == 0) {
    int32_t info = sys_device_info(DOS_STDOUT);
    // Without an answer, write through: nothing is then lost at a crash.
    to_device = info < 0 || (info & DOS_DEVINFO_IS_DEVICE) != 0;
  }
  for (; *text != '\0'; ++text) {
    if (*text == '\n') emit('\r');
    emit(*text);
  }
  // On the console a question must be on the screen before its key is read.
  if (to_device) con_flush();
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
  int32_t info = sys_device_info(DOS_STDIN);
  if (info >= 0) {
    // NUL always reports ready and reads 0, and at the end of a redirected
    // file 01h never returns on MS-DOS 4.00 (DOSBox returns without a key):
    // neither ever gives one.
    if (info & DOS_DEVINFO_IS_DEVICE) {
      if (info & DOS_DEVINFO_NUL) return KEY_END_OF_INPUT;
    } else if (sys_input_status(DOS_STDIN) == 0) {
      return KEY_END_OF_INPUT;
    }
  }
  return sys_key_echo();
}

int32_t con_ask(const char* question) {
  con_print(question);
  int32_t key = con_read_key();
  con_print("\n");
  return key;
}
