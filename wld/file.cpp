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

bool WriteAt(int fd, const uint8_t* bytes, size_t n, off_t offset) {
  while (n != 0) {
    // One write stays below what a single call may transfer.
    const size_t chunk = std::min<size_t>(n, size_t{1} << 30);
    const ssize_t wrote = pwrite(fd, bytes, chunk, offset);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    n -= static_cast<size_t>(wrote);
    offset += wrote;
  }
  return true;
}

}  // namespace wld
