// Work buffers: as large as the free memory, zero-filled.
#ifndef QZ_SYSTEM_MEMORY_H
#define QZ_SYSTEM_MEMORY_H

#include <stdint.h>

// The bytes that can be had in one piece now.
uint16_t mem_free();
// A zero-filled block of `size` bytes, or a null pointer (also for size 0).
void* mem_alloc_zeroed(uint16_t size);
void mem_release(void* block);

#endif
