// Work buffers between the end of .bss and the stack reserve. Blocks are
// stacked from the bottom up; releasing the topmost one gives its room back,
// together with every released block directly under it. Callers take one
// buffer at a time and release it before the next, so nothing is lost to
// holes in practice.
#include "system/dos/startup_data.h"
#include "system/services.h"

namespace {

// Each block starts with a 2-byte header: the offset of the header below
// (0 for the first block; the heap never starts at offset 0) with bit 0 set
// once the block is released. Sizes are kept even so that bit is free.
enum : uint16_t { HEADER = 2, RELEASED = 1 };

uint16_t heap_top;   // first byte above the topmost block; 0 before first use
uint16_t heap_last;  // header of the topmost block; 0 when there is none

uint16_t top() { return heap_top != 0 ? heap_top : (uint16_t)(uintptr_t)dos_heap_start; }

uint16_t& header(uint16_t offset) { return *(uint16_t*)(uintptr_t)offset; }

}  // namespace

uint16_t sys_mem_avail() {
  uint16_t room = (uint16_t)(dos_heap_end - top());
  return room < HEADER ? 0 : (uint16_t)((room - HEADER) & ~1u);
}

void* sys_mem_alloc(uint16_t size) {
  uint16_t base = top();
  uint32_t need = HEADER + (((uint32_t)size + 1) & ~1u);
  if (need > (uint32_t)(dos_heap_end - base)) return nullptr;
  header(base) = heap_last;
  heap_last = base;
  heap_top = (uint16_t)(base + need);
  return (void*)(uintptr_t)(base + HEADER);
}

void sys_mem_release(void* block) {
  if (block == nullptr) return;
  header((uint16_t)((uintptr_t)block - HEADER)) |= RELEASED;
  while (heap_last != 0 && (header(heap_last) & RELEASED) != 0) {
    heap_top = heap_last;
    heap_last = (uint16_t)(header(heap_last) & ~RELEASED);
  }
}
