#include "system/args.h"

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t'; }

// Appends bytes to the argument text, keeping room for the terminator.
struct Builder {
  ArgList* list;
  int32_t used;
  bool full;
};

void put(Builder* b, char c) {
  if (b->used + 1 < ARGS_TEXT_SIZE) {
    b->list->text[b->used++] = c;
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
      if (p[run] != '"') {
        put_repeated(b, '\\', run);
        p += run;
        continue;
      }
      put_repeated(b, '\\', run / 2);
      p += run;
      if (run % 2 != 0) {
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
  Builder b = {out, 0, false};
  out->count = 0;
  out->values[0] = out->text;
  for (const char* p = program != nullptr ? program : ""; *p != '\0'; ++p) put(&b, *p);
  out->text[b.used++] = '\0';
  out->count = 1;

  const char* p = tail != nullptr ? tail : "";
  while (!b.full && out->count < ARGS_MAX) {
    while (is_separator(*p)) ++p;
    if (*p == '\0' || b.used >= ARGS_TEXT_SIZE) break;
    int32_t start = b.used;
    p = take_argument(&b, p);
    // An argument cut short by a full field is dropped rather than handed on
    // as a different path.
    if (b.full) break;
    out->text[b.used++] = '\0';
    out->values[out->count++] = out->text + start;
  }
  out->values[out->count] = nullptr;
}
