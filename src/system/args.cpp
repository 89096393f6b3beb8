// The command tail split into arguments, quotes and backslashes as MS-DOS
// programs read them.
#include "system/args.h"

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t'; }

// Appends bytes to the argument text, keeping room for the terminator.
struct Builder {
  char* at;
  char* last;  // the text's last byte, kept for the terminator
  bool full;
};

void put(Builder* b, char c) {
  if (b->at < b->last) {
    *b->at++ = c;
  } else {
    b->full = true;
  }
}

void put_repeated(Builder* b, char c, int32_t count) {
  for (int32_t i = 0; i < count; ++i) put(b, c);
}

// Reads one argument from `p` into the text; returns the position behind it.
const char* take_argument(Builder* b, const char* p) {
  bool quoted = false;
  while (*p != '\0' && (quoted || !is_separator(*p))) {
    if (*p == '\\') {
      int32_t run = 0;
      while (p[run] == '\\') ++run;
      // Before a double quote each pair gives one backslash.
      bool before_quote = p[run] == '"';
      put_repeated(b, '\\', before_quote ? run / 2 : run);
      p += run;
      if (before_quote && run % 2 != 0) {
        // An escaped quote is an ordinary character.
        put(b, '"');
        ++p;
      }
      continue;
    }
    if (*p == '"') {
      quoted = !quoted;
    } else {
      put(b, *p);
    }
    ++p;
  }
  return p;
}

}  // namespace

void args_split(const char* program, const char* tail, ArgList* out) {
  Builder b = {out->text, out->text + ARGS_TEXT_SIZE - 1, false};
  out->values[0] = out->text;
  for (const char* p = program != nullptr ? program : ""; *p != '\0'; ++p) put(&b, *p);
  *b.at++ = '\0';
  out->count = 1;

  const char* p = tail != nullptr ? tail : "";
  while (!b.full && out->count < ARGS_MAX) {
    while (is_separator(*p)) ++p;
    if (*p == '\0' || b.at > b.last) break;
    char* start = b.at;
    p = take_argument(&b, p);
    // An argument cut short by a full field is dropped rather than handed on
    // as a different path.
    if (b.full) break;
    *b.at++ = '\0';
    out->values[out->count++] = start;
  }
  out->values[out->count] = nullptr;
}
