// The locks that every read and write of a WLD file holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/locks.h"
#include "tests/support/program.h"
#include "wld/file.h"

namespace {

namespace fs = std::filesystem;
using wld::LockError;
using wld::LockKind;

class Locks : public ::testing::Test {
 protected:
  Locks() { wld_test::WriteFile(file(), std::string("old bytes")); }
  fs::path file() const { return dir / "zone.wld"; }

  // Opens and locks the file in a child that starts now; its exit code is
  // the LockError, its out text the inode it holds.
  wld_test::Child LockInChild(LockKind kind) {
    wld_test::ChildOptions options;
    options.time_limit_seconds = 20;
    return wld_test::StartChild(options, [this, kind](std::string& out) {
      wld::LockedFile locked;
      const LockError error = wld::OpenLockedFile(file().c_str(), kind, locked);
      struct stat held = {};
      if (error == LockError::kNone && fstat(locked.fd(), &held) == 0) out = std::to_string(held.st_ino);
      return static_cast<int>(error);
    });
  }

  wld_test::TempDir dir;
};

TEST_F(Locks, ReadersShareTheFileAndAWriterWaitsUntilTheyAreDone) {
  wld_test::HeldLock reader(file(), false);
  wld::LockedFile other_reader;
  EXPECT_EQ(LockError::kNone, wld::OpenLockedFile(file().c_str(), LockKind::kShared, other_reader));
  EXPECT_FALSE(other_reader.writable());
  other_reader.Close();

  wld_test::Child writer = LockInChild(LockKind::kExclusive);
  ASSERT_TRUE(wld_test::WaitForLockWaiter(file())) << "the writer did not wait";
  reader.Release();
  const wld_test::ChildRun run = wld_test::FinishChild(writer);
  EXPECT_EQ(static_cast<int>(LockError::kNone), run.exit_code);
}

// Another writer replaces the file by a rename while this one waits for
// the old file's lock: once it has that lock, the path names another file,
// so it opens and locks that one.
TEST_F(Locks, AFileReplacedWhileWaitingIsOpenedAgain) {
  wld_test::HeldLock other_writer(file(), true);
  wld_test::Child writer = LockInChild(LockKind::kExclusive);
  ASSERT_TRUE(wld_test::WaitForLockWaiter(file())) << "the writer did not wait";
  wld_test::WriteFile(dir / "new.wld", std::string("new bytes"));
  fs::rename(dir / "new.wld", file());
  struct stat replaced = {};
  ASSERT_EQ(0, stat(file().c_str(), &replaced));
  other_writer.Release();
  const wld_test::ChildRun run = wld_test::FinishChild(writer);
  EXPECT_EQ(static_cast<int>(LockError::kNone), run.exit_code);
  EXPECT_EQ(std::to_string(replaced.st_ino), run.out) << "locked the file that was replaced";
}

TEST_F(Locks, APathThatDoesNotOpenIsNotWaitedOn) {
  wld::LockedFile locked;
  EXPECT_EQ(LockError::kCannotOpen, wld::OpenLockedFile((dir / "missing.wld").c_str(), LockKind::kShared, locked));
  EXPECT_EQ(LockError::kCannotOpen, wld::OpenLockedFile(dir.path().c_str(), LockKind::kExclusive, locked));
  EXPECT_FALSE(locked.is_open());
}

}  // namespace
