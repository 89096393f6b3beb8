// Console text on standard output in text mode, and keys from standard input.
#ifndef QZ_SYSTEM_CONSOLE_H
#define QZ_SYSTEM_CONSOLE_H

#include <stdint.h>

// Prints a text, each line feed as CR LF. On a device the text is out before
// the call returns; into a file it may wait in a buffer of up to 512 bytes.
void con_print(const char* text);
// Prints through the formats of txt_format (at most 256 bytes of result).
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes out what waits in the buffer.
void con_flush();

enum : int32_t { KEY_END_OF_INPUT = -1 };

// One key with echo, 0 to 255; an extended key arrives as 0 and then its scan
// code. KEY_END_OF_INPUT when standard input is a file that has run out or
// the NUL device, where a read would never deliver a key.
int32_t con_read_key();
// Prints a question, reads its key as con_read_key does and ends the line.
int32_t con_ask(const char* question);

#endif
