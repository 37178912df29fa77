// The run-time's untyped files with a record size of one byte, and the I/O status. A failed
// operation sets the status to a DOS error number (2 file not found, 3 path not found, 4 no
// free handle, 5 access denied, 100 short read, 150 and above device faults); while a status
// is pending, further file operations do nothing, so the status the player reads names the
// first failure of the operations before it.
#pragma once
#include <cstdint>

struct DosFile {
  int handle;  // -1 when closed
};

// Opens an existing file for reading. A name without a directory is looked up in the current
// directory, where a file whose name differs only in letter case also matches (DOS names are
// compared without regard to case). Only regular files open: a directory, FIFO, socket or
// device is access denied, and the open never waits.
void FileOpen(DosFile* file, const char* name);
void FileSeek(DosFile* file, int32_t offset);
// Reads exactly n bytes; fewer is status 100.
void FileBlockRead(DosFile* file, void* buffer, uint32_t n);
void FileClose(DosFile* file);

// Returns the I/O status and clears it.
int IoResult();
// Stops with the pending I/O status as run-time error, if there is one.
void IoCheck();

// Power-on: no status pending, no open observer.
void FilesReset();

// Observer for hosts and tests: called at every FileOpen, before the file is looked up. An
// export counts the player's loads with it to know where a cycle of the show ends.
void SetFileOpenObserver(void (*observer)(const char* name));

// DOS error number for an operating-system error number.
int DosErrorFromErrno(int error, bool writing);
