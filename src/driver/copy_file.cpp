// copy_file: one file to another through one work buffer; an existing
// target is emptied only once its bytes show that it is not the source.
#include "driver/copy_file.h"

#include "system/directory.h"
#include "system/file_slot.h"
#include "system/files.h"
#include "system/memory.h"

namespace {

struct CopyState {
  FileSlot source;
  FileSlot target;
  uint8_t* buffer;
  uint16_t size;
  // Set once the target was created or emptied: from then on a failure
  // removes what was written of it. Before, the target is as it was.
  bool target_changed;
};

// Every way out closes both files and releases the buffer.
ResultCode finish(CopyState* state, const char* target, ResultCode result) {
  close_slot(&state->source);
  close_slot(&state->target);
  if (result != RC_OK && state->target_changed) file_delete(target);
  mem_release(state->buffer);
  return result;
}

bool equal_bytes(const uint8_t* a, const uint8_t* b, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// What the comparison of the target with the source found.
enum : ResultCode { BYTES_SAME = -1, BYTES_DIFFER = -2 };

// Reads both files from their starts, in the two halves of the buffer, up to
// their ends: BYTES_SAME, BYTES_DIFFER, or the code of a failed call.
ResultCode compare_bytes(CopyState* state) {
  uint16_t half = state->size / 2;
  // Halves of 0 bytes would read nothing and find any two files alike.
  if (half == 0) return RC_NO_MEMORY;
  if (file_seek(state->source, 0, DOS_SEEK_SET) < 0) return RC_READ_FAILED;
  if (file_seek(state->target, 0, DOS_SEEK_SET) < 0) return RC_OPEN_TARGET;
  for (;;) {
    int32_t from_source = file_read(state->source, state->buffer, half);
    if (from_source < 0) return RC_READ_FAILED;
    int32_t from_target = file_read(state->target, state->buffer + half, half);
    if (from_target < 0) return RC_OPEN_TARGET;
    if (from_source != from_target ||
        !equal_bytes(state->buffer, state->buffer + half, from_source))
      return BYTES_DIFFER;
    if (from_source == 0) return BYTES_SAME;
  }
}

// For a target that existed: BYTES_SAME when it already holds the source's
// bytes (it may be the source itself under another name, which emptying
// would destroy, or an earlier copy), else RC_OK with the target emptied and
// the buffer holding the source's first `*got` bytes again; or a failure
// code, with both files as they were. `*got` is the count of the buffer-full
// read before.
ResultCode empty_unless_same(CopyState* state, const char* source, const char* target,
                             int32_t* got) {
  // Names that MS-DOS resolves to one file need no comparison.
  if (dir_same_file(source, target)) return BYTES_SAME;
  int32_t length = file_seek(state->target, 0, DOS_SEEK_END);
  if (length < 0) return RC_OPEN_TARGET;
  // A count short of the buffer is the end of the source, as MS-DOS reads.
  bool source_whole = *got < state->size;
  bool other_length = source_whole ? length != *got : length < *got;
  if (!other_length) {
    ResultCode compared = compare_bytes(state);
    if (compared != BYTES_DIFFER) return compared;
    if (file_seek(state->source, 0, DOS_SEEK_SET) < 0) return RC_READ_FAILED;
    *got = file_read(state->source, state->buffer, state->size);
    if (*got < 0) return RC_READ_FAILED;
  }
  if (empty_slot(&state->target, target) < 0) return RC_OPEN_TARGET;
  return RC_OK;
}

}  // namespace

ResultCode copy_file(const char* source, const char* target) {
  CopyState state = {SLOT_EMPTY, SLOT_EMPTY, nullptr, 0, false};

  // The source is opened for writing too, as the target will be: a read-only
  // driver is refused here rather than half-way.
  if (open_slot(&state.source, source, FILE_MODE_BINARY) < 0) return RC_OPEN_SOURCE;
  state.size = mem_free();
  state.buffer = (uint8_t*)mem_alloc_zeroed(state.size);
  if (state.buffer == nullptr) return finish(&state, target, RC_NO_MEMORY);
  int32_t got = file_read(state.source, state.buffer, state.size);
  if (got < 0) return finish(&state, target, RC_READ_FAILED);

  // Opened as it is: a target that already exists is emptied only once it
  // is known not to be the source. One that had to be created cannot be.
  if (open_slot(&state.target, target, FILE_MODE_BINARY | FILE_MODE_OPEN_OR_CREATE) < 0)
    return finish(&state, target, RC_OPEN_TARGET);
  if (!file_created(state.target)) {
    ResultCode emptied = empty_unless_same(&state, source, target, &got);
    if (emptied == BYTES_SAME) return finish(&state, target, RC_OK);
    if (emptied != RC_OK) return finish(&state, target, emptied);
  }
  state.target_changed = true;

  while (got > 0) {
    int32_t put = file_write(state.target, state.buffer, (uint16_t)got);
    if (put != got) {
      bool stored_nothing = put < 0 && file_last_error() == DOSERR_DISK_FULL;
      return finish(&state, target, stored_nothing ? RC_DISK_FULL : RC_WRITE_FAILED);
    }
    got = file_read(state.source, state.buffer, state.size);
    if (got < 0) return finish(&state, target, RC_READ_FAILED);
  }
  return finish(&state, target, RC_OK);
}
