// The command tail split into arguments, as MS-DOS programs split it.
#ifndef QZ_SYSTEM_ARGS_H
#define QZ_SYSTEM_ARGS_H

#include <stdint.h>

enum { ARGS_TEXT_SIZE = 260, ARGS_MAX = 64 };

struct ArgList {
  int32_t count;               // argument 0 included
  char* values[ARGS_MAX + 1];  // values[count] is null
  char text[ARGS_TEXT_SIZE];   // the arguments' bytes, each terminated
};

// Splits `tail` at runs of spaces and tabs; double quotes group, and a run of
// backslashes before a double quote gives one backslash per pair, an odd one
// out making that quote ordinary. `program` becomes argument 0.
void args_split(const char* program, const char* tail, ArgList* out);

#endif
