#include "wld/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace wld {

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

}  // namespace wld
