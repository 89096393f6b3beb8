// Byte strings: bounded copies, comparisons with MS-DOS's letter case, and
// the formatter behind txt_format and con_printf.
#include "system/text.h"

namespace {

// MS-DOS folds only the ASCII letters; bytes above 7Fh belong to the code
// page and stay as they are.
__attribute__((noinline)) char fold_lower(char c) {
  return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

}  // namespace

int32_t txt_length(const char* text) {
  int32_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

int32_t txt_copy_cut(char* field, int32_t size, const char* source, int32_t limit,
                     char stop) {
  int32_t length = 0;
  for (; length < limit && source[length] != '\0' && source[length] != stop; ++length)
    if (length + 1 < size) field[length] = source[length];
  if (size > 0) field[length < size ? length : size - 1] = '\0';
  return length;
}

int32_t txt_copy(char* field, int32_t size, const char* source) {
  if (txt_copy_cut(field, size, source, INT32_MAX, '\0') < size) return 0;
  if (size > 0) field[0] = '\0';
  return -1;
}

int32_t txt_icompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = (unsigned char)fold_lower(*a);
    unsigned char y = (unsigned char)fold_lower(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

bool txt_iequal(const char* a, const char* b) { return txt_icompare(a, b) == 0; }

bool txt_iequal_n(const char* a, const char* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (fold_lower(a[i]) != fold_lower(b[i])) return false;
  }
  return true;
}

void txt_upper(char* text) {
  for (; *text != '\0'; ++text) {
    *text = txt_upper_char(*text);
  }
}

char* txt_last(char* text, char c) {
  char* last = nullptr;
  for (; *text != '\0'; ++text) {
    if (*text == c) last = text;
  }
  return last;
}

bool txt_contains(const char* text, char c) {
  return txt_last(const_cast<char*>(text), c) != nullptr;
}

__attribute__((noinline)) void txt_clear(char* field, int32_t size) {
  if (size > 0) __builtin_memset(field, 0, (size_t)size);
}

int32_t txt_format(char* field, int32_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t length = txt_vformat(field, size, format, args);
  va_end(args);
  return length;
}

int32_t txt_vformat(char* field, int32_t size, const char* format, va_list args) {
  if (size <= 0) return -1;
  int32_t length = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    // Each step puts `count` bytes from `text`: the byte itself, a
    // conversion's result, or an unknown conversion as it is written.
    const char* text = p;
    int32_t count = 1;
    char c;
    if (*p == '%') {
      ++p;
      if (*p == 's') {
        text = va_arg(args, const char*);
        if (text == nullptr) text = "";
        count = txt_length(text);
      } else if (*p == 'c') {
        c = (char)va_arg(args, int);
        text = &c;
      } else if (*p != '\0') {
        count = 2;
      } else {
        // A lone '%' at the end is dropped rather than read past.
        break;
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      if (length + 1 >= size) {
        field[0] = '\0';
        return -1;
      }
      field[length++] = text[i];
    }
  }
  field[length] = '\0';
  return length;
}

char txt_upper_char(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

bool txt_is_letter(char c) {
  char capital = txt_upper_char(c);
  return capital >= 'A' && capital <= 'Z';
}
