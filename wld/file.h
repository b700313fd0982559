// Files on disk, for every reader and writer of a WLD file: a path opened as
// a regular file without ever waiting on it, locked against the other
// programs that edit it, and bytes read and written in full.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace wld {

// Reads n bytes at offset of fd into bytes, resuming short reads. False
// when a read fails or the file ends first.
bool ReadAt(int fd, uint8_t* bytes, size_t n, off_t offset);

// Writes the n bytes at offset of fd, resuming short writes. False at the
// first write that fails (errno tells why); bytes before it may be written.
bool WriteAt(int fd, const uint8_t* bytes, size_t n, off_t offset);

// Copies the n bytes at from_offset of the file `from` to to_offset of the
// file `to`. The kernel moves them from file to file (copy_file_range)
// where the file systems allow it; where it refuses, they go through a
// buffer of 1 MiB. False when a read or write fails, or when `from` ends
// before the n bytes (it was cut meanwhile); bytes before that may be
// written.
bool CopyRange(int from, off_t from_offset, int to, off_t to_offset, uint64_t n);

// Whether CopyRange may ask the kernel to copy; tests clear it to take the
// road through the buffer.
inline bool kernel_copies = true;

enum class LockKind {
  kShared,     // a reader: opened for reading; other readers may hold it too
  kExclusive,  // a writer: opened for reading and writing, held alone
};

enum class LockError {
  kNone,
  kCannotOpen,  // the path does not open with the access asked for, or is not a regular file
  kBusy,        // another program held the lock for longer than kLockWaitMilliseconds
};

// How long a call waits for another program's lock before it gives up.
inline constexpr int kLockWaitMilliseconds = 5000;

class LockedFile;

// Opens path and locks the whole file. After the lock is taken, path must
// still name the file that was locked: a writer that replaced the file by
// a rename meanwhile leaves the old one locked, so the new one is opened
// and locked in its turn. A file system that keeps no locks at all is used
// unlocked.
LockError OpenLockedFile(const char* path, LockKind kind, LockedFile& file);

// A regular file held open under an advisory lock on the whole file (an
// open file description lock, so that two opens in one process exclude
// each other too). Closing it releases the lock.
class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  ~LockedFile() { Close(); }

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // As found once the lock was held, so the length is one that no other
  // writer changes while the lock lasts.
  const struct stat& info() const { return info_; }
  bool writable() const { return writable_; }
  // Closes the file, releasing the lock; false when the close reports an
  // error (with nothing open, true).
  bool Close();

 private:
  friend LockError OpenLockedFile(const char* path, LockKind kind, LockedFile& file);
  int fd_ = -1;
  struct stat info_ = {};
  bool writable_ = false;
};

// SIGXFSZ ignored for as long as it lives: a write past RLIMIT_FSIZE then
// fails with EFBIG, which is reported, instead of ending the process with
// the file half written.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored();
  ~FileSizeSignalIgnored();
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ = {};
  bool saved_ = false;
};

}  // namespace wld
