// FileSlot: a handle holder that open_slot and close_slot keep consistent.
#include "system/file_slot.h"

#include "system/files.h"

namespace {

// The slot takes the handle, or is empty where there is none: 0 or -1.
int32_t hold(FileSlot* slot, int32_t handle) {
  *slot = handle < 0 ? SLOT_EMPTY : (FileSlot)handle;
  return *slot == SLOT_EMPTY ? -1 : 0;
}

}  // namespace

int32_t open_slot(FileSlot* slot, const char* path, uint8_t mode) {
  close_slot(slot);
  return hold(slot, file_open(path, mode));
}

int32_t create_new_slot(FileSlot* slot, const char* path, const char* old, uint8_t mode) {
  close_slot(slot);
  return hold(slot, file_create_new(path, old, mode));
}

int32_t empty_slot(FileSlot* slot, const char* path) {
  return hold(slot, file_empty(*slot, path));
}

void close_slot(FileSlot* slot) {
  if (*slot != SLOT_EMPTY) file_close(*slot);
  *slot = SLOT_EMPTY;
}
