// Byte strings in fixed fields: bounded copies, MS-DOS letter case, and a
// small printf-style formatter.
#ifndef QZ_SYSTEM_TEXT_H
#define QZ_SYSTEM_TEXT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

int32_t txt_length(const char* text);
// Copies `source` into a field of `size` bytes. Returns 0, or -1 when it does
// not fit; then the field holds an empty string.
int32_t txt_copy(char* field, int32_t size, const char* source);
// The one bounded copy: the bytes of `source` before its terminator, before
// `stop` and before `limit`, whichever comes first, into a field of `size`
// bytes, cut to size - 1 bytes and terminated (nothing is stored for size
// 0). Returns the length of the whole string, cut or not.
int32_t txt_copy_cut(char* field, int32_t size, const char* source, int32_t limit,
                     char stop);
// Compares with only A-Z folded onto a-z: <0, 0 or >0.
int32_t txt_icompare(const char* a, const char* b);
// Whether a and b are equal as whole strings with A-Z folded onto a-z.
bool txt_iequal(const char* a, const char* b);
// Whether `count` bytes at a and b are equal with A-Z folded onto a-z.
bool txt_iequal_n(const char* a, const char* b, int32_t count);
// Turns a-z into A-Z in place.
void txt_upper(char* text);
// One byte upper-cased as MS-DOS does it: a-z only.
char txt_upper_char(char c);
// Whether the byte is an ASCII letter, A-Z or a-z.
bool txt_is_letter(char c);
// The last position of `c` in `text`, or a null pointer.
char* txt_last(char* text, char c);
bool txt_contains(const char* text, char c);
void txt_clear(char* field, int32_t size);

// Formats %s and %c into a field of `size` bytes; any other '%' is written
// as it stands. Returns the length written, or -1 when the result did not
// fit; then the field holds an empty string.
int32_t txt_format(char* field, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t txt_vformat(char* field, int32_t size, const char* format, va_list args);

#endif
