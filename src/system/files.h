// Handle-based file access in two modes over the raw services: binary, where
// bytes pass unchanged, and text, where CR LF and Ctrl-Z are translated.
#ifndef QZ_SYSTEM_FILES_H
#define QZ_SYSTEM_FILES_H

#include <stdint.h>

#include "system/dos_codes.h"

enum : uint8_t {
  FILE_MODE_BINARY = 0x00,
  FILE_MODE_TEXT = 0x01,
  // Open the existing file and empty it with a zero-byte write (it keeps its
  // directory entry and attributes); where that write leaves bytes behind,
  // delete it and create it anew with its attributes. Create it with the
  // normal attribute only when it is not found.
  FILE_MODE_CREATE_OR_EMPTY = 0x02,
  // Create the file with the normal attribute when it is not found; an
  // existing one is opened as it is, and file_created tells the two apart.
  FILE_MODE_OPEN_OR_CREATE = 0x04,
  // Open for reading only, so that a read-only file opens too (a file that
  // is only read; no create or empty with it).
  FILE_MODE_READ_ONLY = 0x08,
};

enum : uint8_t { CTRL_Z = 0x1A };

// Opens `path` for reading and writing (FILE_MODE_READ_ONLY: reading) in
// compatibility mode. A text open without create-or-empty cuts a Ctrl-Z
// that is the file's last byte and leaves the position at the start. The
// handle, or -1 (also when that cut fails, and with DOSERR_TOO_MANY_OPEN
// for a handle of 32 or more).
int32_t file_open(const char* path, uint8_t mode);
// Up to `count` bytes: the count delivered (0 at the end), or -1. Text: a CR
// directly before an LF is dropped, even across reads; a Ctrl-Z ends the
// data and sets the end mark, after which reads give 0 until a seek. The
// position is then left behind the bytes MS-DOS delivered, not at the Ctrl-Z.
int32_t file_read(int32_t handle, void* buffer, uint16_t count);
// The count of the caller's bytes consumed, or -1; a write that stores
// nothing fails with DOSERR_DISK_FULL. A zero-byte write sets the file's end
// at the position and returns 0. Text: each LF goes out as CR LF, in pieces;
// a piece that stores nothing fails, and so does a write that consumed none
// of the caller's bytes (only the CR of an LF got out).
int32_t file_write(int32_t handle, const void* buffer, uint16_t count);
// Where in the file the text reads from its start delivered their byte at
// `data_offset`: the handle is read again from the start, raw, in pieces of
// `scratch_size` bytes (at least 1) into `scratch`, and left positioned
// there. The position, or -1 (also when the file ends before it).
int32_t file_text_offset(int32_t handle, uint16_t data_offset, uint8_t* scratch,
                         uint16_t scratch_size);
// The new position, negative on failure; clears the end mark.
int32_t file_seek(int32_t handle, int32_t offset, uint8_t origin);
// Closes the handle; after a write, what MS-DOS buffers goes to the disk
// first (0Dh), so that the directory entry the close writes never names
// clusters its FAT does not hold yet.
int32_t file_close(int32_t handle);
// Empties the existing file `path` open in `handle` from its start, as
// create-or-empty does: the handle to go on with (the file may have been made
// anew, with its attributes), or -1 with the handle closed.
int32_t file_empty(int32_t handle, const char* path);
// Whether the open of this handle created the file.
bool file_created(int32_t handle);
// Whether a text read on this handle met a Ctrl-Z since the last seek.
bool file_end_mark(int32_t handle);
// Deletes the file `path`: 0, or -1.
int32_t file_delete(const char* path);
// Deletes the file `path` where it is there, hidden or system ones too: 0
// once it is gone (also when it was not there), -1 where it stays (read-only,
// a directory of that name, a failed call).
int32_t file_remove(const char* path);
// Creates the file `path` that is to replace `old` (file_replace), in a file
// mode: a leftover of that name, hidden or system too, is deleted first,
// since 3Ch refuses a hidden one; the new entry takes the bits of `old`
// that a rewrite in place would keep (hidden, system, read-only where that
// is not enforced), or where `old` is gone those of the leftover (made with
// them by a run cut before its rename), and the archive bit of a written
// file, given at the creation, since DOSBox's disk images give a created
// file only the bits 3Ch asks for. The handle, or -1 (also where a leftover
// cannot be removed: read-only, a directory).
int32_t file_create_new(const char* path, const char* old, uint8_t mode);
// Puts the whole, closed file `temp` in the place of `target`, so that at
// any moment the disk holds the old `target` or the new one, whole: what
// MS-DOS still buffers goes to the disk first (0Dh), and only then is the
// old one deleted and `temp` renamed to it; 0Dh again at the end. A
// `target` that is not there is only renamed to. 0; or -1, with `temp`
// removed where the old `target` is still there, and kept whole where the
// rename failed.
int32_t file_replace(const char* temp, const char* target);
// The MS-DOS error of the last failed file call.
uint16_t file_last_error();

#endif
