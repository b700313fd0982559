// Another program's hold on a file, for tests of the tools' locking: a
// lock of the kind the tools take, held by the test, and a look at the
// kernel's table of locks to see that a process is waiting for one.
#pragma once

#include <chrono>
#include <filesystem>

namespace wld_test {

// An open file description lock on the whole file at path, shared or
// exclusive, from construction until Release or destruction.
class HeldLock {
 public:
  HeldLock(const std::filesystem::path& path, bool exclusive);
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  // Unlocks explicitly (a forked child shares the open file description,
  // so closing alone would not end the lock) and closes.
  void Release();

 private:
  int fd_ = -1;
};

// Waits until a process waits for a lock on the file at path (a line
// "-> ..." of /proc/locks for its inode), for at most timeout; false when
// none did.
bool WaitForLockWaiter(const std::filesystem::path& path,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace wld_test
