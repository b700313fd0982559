#include "wld/file.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "wld/large_block.h"

// glibc has the field but not yet its name.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace wld {

// One call stays below what a single read or write may transfer.
constexpr size_t kLargestTransfer = size_t{1} << 30;

bool ReadAt(int fd, uint8_t* bytes, size_t n, off_t offset) {
  while (n != 0) {
    const ssize_t got = pread(fd, bytes, std::min(n, kLargestTransfer), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    n -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

bool WriteAt(int fd, const uint8_t* bytes, size_t n, off_t offset) {
  while (n != 0) {
    const ssize_t wrote = pwrite(fd, bytes, std::min(n, kLargestTransfer), offset);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    n -= static_cast<size_t>(wrote);
    offset += wrote;
  }
  return true;
}

namespace {

// The errors with which copy_file_range refuses a pair of files that plain
// reads and writes can still copy: other file systems, or none that copies.
bool CopyRefused(int error) { return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

bool CopyThroughBuffer(int from, off_t from_offset, int to, off_t to_offset, uint64_t n) {
  constexpr size_t kChunk = size_t{1} << 20;
  LargeBlock chunk;
  if (n != 0 && !chunk.Allocate(kChunk)) return false;
  while (n != 0) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(n, kChunk));
    if (!ReadAt(from, chunk.data(), part, from_offset) || !WriteAt(to, chunk.data(), part, to_offset)) return false;
    from_offset += static_cast<off_t>(part);
    to_offset += static_cast<off_t>(part);
    n -= part;
  }
  return true;
}

}  // namespace

bool CopyRange(int from, off_t from_offset, int to, off_t to_offset, uint64_t n) {
  while (kernel_copies && n != 0) {
    const ssize_t copied = copy_file_range(from, &from_offset, to, &to_offset,
                                           static_cast<size_t>(std::min<uint64_t>(n, kLargestTransfer)), 0);
    if (copied > 0) {
      n -= static_cast<uint64_t>(copied);
      continue;
    }
    if (copied == 0) return false;  // `from` ended first
    if (errno == EINTR) continue;
    if (!CopyRefused(errno)) return false;
    break;
  }
  return CopyThroughBuffer(from, from_offset, to, to_offset, n);
}

// ---------------------------------------------------------------------------
// Locks

namespace {

using Clock = std::chrono::steady_clock;

void Wake(int) {}

// Ends a blocking wait of this thread with EINTR once `after` has passed,
// and every 50 ms after that, so that a wake-up that comes just before the
// wait begins is not the only one. The signal is SIGURG, which nothing here
// uses and whose default is to be ignored, so a late one does no harm; it
// is unblocked for the wait, and everything is put back afterwards.
class WaitInterrupter {
 public:
  explicit WaitInterrupter(Clock::duration after) {
    struct sigaction wake = {};
    wake.sa_handler = Wake;  // no SA_RESTART: the wait ends instead of resuming
    sigemptyset(&wake.sa_mask);
    if (sigaction(SIGURG, &wake, &old_action_) != 0) return;
    action_saved_ = true;
    sigset_t urgent;
    sigemptyset(&urgent);
    sigaddset(&urgent, SIGURG);
    pthread_sigmask(SIG_UNBLOCK, &urgent, &old_mask_);
    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGURG;
    event.sigev_notify_thread_id = gettid();
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    timer_made_ = true;
    const auto nanoseconds = std::max<int64_t>(std::chrono::nanoseconds(after).count(), 1);
    itimerspec when = {};
    when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    when.it_interval.tv_nsec = 50 * 1000 * 1000;
    armed_ = timer_settime(timer_, 0, &when, nullptr) == 0;
  }
  ~WaitInterrupter() {
    if (timer_made_) timer_delete(timer_);
    if (action_saved_) {
      pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
      sigaction(SIGURG, &old_action_, nullptr);
    }
  }
  WaitInterrupter(const WaitInterrupter&) = delete;
  WaitInterrupter& operator=(const WaitInterrupter&) = delete;

  bool armed() const { return armed_; }

 private:
  struct sigaction old_action_ = {};
  sigset_t old_mask_ = {};
  timer_t timer_ = {};
  bool action_saved_ = false;
  bool timer_made_ = false;
  bool armed_ = false;
};

// Opens path with access (O_RDONLY or O_RDWR), close-on-exec, and gives the
// descriptor with info filled in; -1, with nothing left open, when it does
// not open or is not a regular file. A plain open of a named pipe waits for
// the other end, so the open does not block, anything but a regular file is
// refused, and only then is the descriptor made blocking.
int OpenRegularFile(const char* path, int access, struct stat& info) {
  const int fd = open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  // F_SETFL sets only the status flags, of which O_NONBLOCK is the one
  // set here: setting none clears it.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One attempt at the lock of type (F_RDLCK, F_WRLCK) on the whole file; 0,
// or -1 with errno.
int TryLock(int fd, short type, bool wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // from byte 0, length 0: the whole file, however long
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
}

// The errors of a file system that keeps no locks.
bool KeepsNoLocks(int error) { return error == EINVAL || error == EOPNOTSUPP || error == ENOLCK; }

bool HeldByAnother(int error) { return error == EAGAIN || error == EACCES; }

LockError Lock(int fd, short type, Clock::time_point deadline) {
  if (TryLock(fd, type, false) == 0) return LockError::kNone;
  int error = errno;
  while (HeldByAnother(error) || error == EINTR) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return LockError::kBusy;
    {
      const WaitInterrupter interrupter(left);
      int result;
      if (interrupter.armed()) {
        result = TryLock(fd, type, true);
      } else {
        // No timer to end a wait: look again every 10 ms instead.
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        result = TryLock(fd, type, false);
      }
      if (result == 0) return LockError::kNone;
      error = errno;
    }
  }
  return KeepsNoLocks(error) ? LockError::kNone : LockError::kCannotOpen;
}

}  // namespace

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), info_(other.info_), writable_(other.writable_) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    info_ = other.info_;
    writable_ = other.writable_;
  }
  return *this;
}

bool LockedFile::Close() {
  if (fd_ < 0) return true;
  // Unlocked first: a process forked meanwhile shares the open file
  // description, which would keep the lock for as long as it lives.
  struct flock unlock = {};
  unlock.l_type = F_UNLCK;
  unlock.l_whence = SEEK_SET;
  fcntl(fd_, F_OFD_SETLK, &unlock);
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  return closed;
}

LockError OpenLockedFile(const char* path, LockKind kind, LockedFile& file) {
  file.Close();
  const bool exclusive = kind == LockKind::kExclusive;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLockWaitMilliseconds);
  for (;;) {
    struct stat info;
    const int fd = OpenRegularFile(path, exclusive ? O_RDWR : O_RDONLY, info);
    if (fd < 0) return LockError::kCannotOpen;
    const LockError locked = Lock(fd, exclusive ? F_WRLCK : F_RDLCK, deadline);
    if (locked != LockError::kNone) {
      close(fd);
      return locked;
    }
    struct stat named;
    if (fstat(fd, &info) != 0) {
      close(fd);
      return LockError::kCannotOpen;
    }
    if (stat(path, &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
      file.fd_ = fd;
      file.info_ = info;
      file.writable_ = exclusive;
      return LockError::kNone;
    }
    // Replaced (or removed) while we waited: the open tells which.
    close(fd);
    if (Clock::now() >= deadline) return LockError::kBusy;
  }
}

// ---------------------------------------------------------------------------
// SIGXFSZ

FileSizeSignalIgnored::FileSizeSignalIgnored() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  saved_ = sigaction(SIGXFSZ, &ignore, &old_) == 0;
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
  if (saved_) sigaction(SIGXFSZ, &old_, nullptr);
}

}  // namespace wld
