#include "tests/support/locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace wld_test {
namespace {

bool SetLock(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

HeldLock::HeldLock(const std::filesystem::path& path, bool exclusive) {
  fd_ = open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0 || !SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK)) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot lock " + path.string());
  }
}

void HeldLock::Release() {
  if (fd_ < 0) return;
  SetLock(fd_, F_UNLCK);
  close(fd_);
  fd_ = -1;
}

bool WaitForLockWaiter(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) return false;
  // The device and inode field reads "MAJOR:MINOR:INODE", the inode in decimal.
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace wld_test
