// FileSlot: a handle holder that open_slot and close_slot keep consistent.
#include "system/file_slot.h"

#include "system/files.h"

int32_t open_slot(FileSlot* slot, const char* path, uint8_t mode) {
  close_slot(slot);
  int32_t handle = file_open(path, mode);
  *slot = handle < 0 ? SLOT_EMPTY : (FileSlot)handle;
  return *slot == SLOT_EMPTY ? -1 : 0;
}

int32_t empty_slot(FileSlot* slot, const char* path) {
  int32_t handle = file_empty(*slot, path);
  *slot = handle < 0 ? SLOT_EMPTY : (FileSlot)handle;
  return *slot == SLOT_EMPTY ? -1 : 0;
}

void close_slot(FileSlot* slot) {
  if (*slot != SLOT_EMPTY) file_close(*slot);
  *slot = SLOT_EMPTY;
}
