// The memory routines the compiler emits calls to, even with -ffreestanding.
// String instructions: ES = DS and the direction flag clear are kept by the
// startup and by every piece of assembly in the backend.
#include <stddef.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  if ((const char*)destination <= (const char*)source ||
      (const char*)destination >= (const char*)source + count)
    return memcpy(destination, source, count);
  // Overlap with the destination above: copy from the end down.
  char* d = (char*)destination + count - 1;
  const char* s = (const char*)source + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return destination;
}

// Four bytes a step: zero-filling a work buffer of ~60 KB a byte at a time
// costs more than the copy it serves on a slow machine.
void* memset(void* destination, int value, size_t count) {
  void* d = destination;
  unsigned pattern = (unsigned char)value * 0x01010101u;
  size_t words = count >> 2;
  asm volatile("rep stosl\n\tmovl %3, %%ecx\n\trep stosb"
               : "+D"(d), "+c"(words)
               : "a"(pattern), "rm"(count & 3)
               : "memory");
  return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  for (; count != 0; --count, ++x, ++y)
    if (*x != *y) return *x - *y;
  return 0;
}
}
