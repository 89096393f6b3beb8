// Work buffers: the free memory's size, and zero-filled blocks of it.
#include "system/memory.h"

#include "system/services.h"

uint16_t mem_free() { return sys_mem_avail(); }

void* mem_alloc_zeroed(uint16_t size) {
  if (size == 0) return nullptr;
  void* block = sys_mem_alloc(size);
  // MS-DOS does not clear memory: a block may hold what an earlier program
  // left there.
  if (block != nullptr) __builtin_memset(block, 0, size);
  return block;
}

void mem_release(void* block) {
  if (block != nullptr) sys_mem_release(block);
}
