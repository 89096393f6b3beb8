// copy_file: one file to another through one work buffer, the target
// emptied or created only once it is known to be another file.
#include "driver/copy_file.h"

#include "driver/file_slot.h"
#include "system/directory.h"
#include "system/files.h"
#include "system/memory.h"

namespace {

struct CopyState {
  FileSlot source;
  FileSlot target;
  uint8_t* buffer;
};

// Every way out closes both files and releases the buffer; a failure after
// the target was opened also removes what was written of it. The target is
// only ever opened once it is known to be another file than the source, so
// this delete cannot take the source with it.
ResultCode finish(CopyState* state, const char* target, ResultCode result) {
  close_slot(&state->source);
  bool had_target = state->target != SLOT_EMPTY;
  close_slot(&state->target);
  if (result != RC_OK && had_target) file_delete(target);
  mem_release(state->buffer);
  return result;
}

}  // namespace

ResultCode copy_file(const char* source, const char* target) {
  CopyState state = {SLOT_EMPTY, SLOT_EMPTY, nullptr};

  // The source is opened for writing too, as the target will be: a read-only
  // driver is refused here rather than half-way.
  if (open_slot(&state.source, source, FILE_MODE_BINARY) < 0) return RC_OPEN_SOURCE;
  // Emptying a target that is the source itself would destroy the driver;
  // a target that cannot be told apart from it is not touched either.
  int32_t same = dir_same_file(source, target);
  if (same == DIR_SAME_FILE) return finish(&state, target, RC_OK);
  if (same != DIR_OTHER_FILE) return finish(&state, target, RC_OPEN_TARGET);

  uint16_t size = mem_free();
  state.buffer = (uint8_t*)mem_alloc_zeroed(size);
  if (state.buffer == nullptr) return finish(&state, target, RC_NO_MEMORY);

  int32_t got = file_read(state.source, state.buffer, size);
  if (got < 0) return finish(&state, target, RC_READ_FAILED);
  // The target is emptied only behind the first read: should it still be
  // the source under a name MS-DOS folds otherwise, a source that fits the
  // buffer is written back as it was.
  if (open_slot(&state.target, target, FILE_MODE_BINARY | FILE_MODE_CREATE_OR_EMPTY) < 0)
    return finish(&state, target, RC_OPEN_TARGET);
  while (got > 0) {
    int32_t put = file_write(state.target, state.buffer, (uint16_t)got);
    if (put != got) {
      bool stored_nothing = put < 0 && file_last_error() == DOSERR_DISK_FULL;
      return finish(&state, target, stored_nothing ? RC_DISK_FULL : RC_WRITE_FAILED);
    }
    got = file_read(state.source, state.buffer, size);
    if (got < 0) return finish(&state, target, RC_READ_FAILED);
  }
  return finish(&state, target, RC_OK);
}
