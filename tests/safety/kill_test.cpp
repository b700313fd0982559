// A copy of a few MiB killed at random moments, again and again, on each
// road of the rewrite. After every kill the file is the old one or the
// complete new one; a file that is neither has a complete backup of the
// old one where the README says; and nothing else is left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/quenby/copy_reference.h"
#include "tests/safety/both_programs.h"
#include "tests/support/child_process.h"
#include "tests/support/lua_state.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using wld_test::Bytes;
using wld_test::Entries;

constexpr int kKills = 24;

Bytes FewMiB() {
  wld_test::WldBuilder wld;
  wld.AddFragment(0x22, Bytes(3 << 20, 0x5A));
  const uint32_t bitmap = wld.AddBitmapName("abcde01gh");
  const uint32_t texture = wld.AddTexture("abcde01ghijklmno", bitmap);
  const uint32_t reference = wld.AddTextureReference(0, texture);
  wld.AddMaterial("abcde01ghijkl", {.material_ref = reference});
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

enum class Road {
  kNewFile,          // the folder takes a new file: it replaces the old one
  kInPlace,          // further hard links: rewritten in place, the backup beside it
  kInPlaceElsewhere  // a folder that may not be written: in place, the backup in the state folder
};

class Kill : public ::testing::TestWithParam<Road> {
 protected:
  Kill() {
    wld_test::SetBothProgramsNatives(lua);
    old_bytes = FewMiB();
    new_bytes = wld_test::ReferenceCopy(old_bytes, "abc01", std::nullopt);
  }

  // Makes the file as the road needs it; false when it cannot be made so.
  bool Prepare() {
    fs::create_directory(folder);
    wld_test::WriteFile(file(), old_bytes);
    lua.SetGlobal("path", file().string());
    switch (GetParam()) {
      case Road::kNewFile:
        return true;
      case Road::kInPlace:
        fs::create_hard_link(file(), folder / "link.wld");
        return true;
      case Road::kInPlaceElsewhere:
        if (!wld_test::RunningAsRoot()) return false;
        fs::create_directory(state);
        chmod(dir.path().c_str(), 0755);
        chmod(folder.c_str(), 0755);
        chown(file().c_str(), wld_test::UnprivilegedUid(), wld_test::UnprivilegedGid());
        chown(state.c_str(), wld_test::UnprivilegedUid(), wld_test::UnprivilegedGid());
        return true;
    }
    return false;
  }
  fs::path file() const { return folder / "zone.wld"; }
  fs::path BackupFolder() const { return GetParam() == Road::kInPlaceElsewhere ? state / "quenby" / "backups" : folder; }

  // Starts the copy in a process of its own.
  wld_test::Child StartCopy() {
    wld_test::ChildOptions options;
    options.unprivileged = GetParam() == Road::kInPlaceElsewhere;
    options.time_limit_seconds = 60;
    return wld_test::StartChild(options, [this](std::string& out) {
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      out = lua.Run("CopyTextureSet(path, 'abc01', {}) return 'copied'");
      return 0;
    });
  }

  wld_test::TempDir dir;
  const fs::path folder = dir / "maps";
  const fs::path state = dir / "state";
  wld_test::LuaState lua;
  Bytes old_bytes, new_bytes;
};

TEST_P(Kill, AKilledCopyLeavesTheOldFileTheNewOneOrATornOneWithItsBackup) {
  if (!Prepare()) GTEST_SKIP() << "needs root to make a folder that the child may not write";
  // One copy to its end, for how long one takes.
  const auto started = std::chrono::steady_clock::now();
  wld_test::Child whole = StartCopy();
  const wld_test::ChildRun run = wld_test::FinishChild(whole);
  const auto took = std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
  if (run.exit_code == wld_test::kChildCannotDrop) GTEST_SKIP() << "cannot run a child without privileges";
  ASSERT_EQ("copied", run.out);
  ASSERT_EQ(new_bytes, wld_test::ReadFile(file()));
  const std::set<std::string> left_alone = Entries(folder);

  std::mt19937 random(12);
  std::uniform_int_distribution<long> moment(0, took.count() * 6 / 5);
  int torn = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    wld_test::WriteFile(file(), old_bytes);  // in place: the hard link and the owner stay
    wld_test::Child copy = StartCopy();
    std::this_thread::sleep_for(microseconds(moment(random)));
    kill(copy.pid, SIGKILL);
    wld_test::FinishChild(copy);

    const Bytes now = wld_test::ReadFile(file());
    std::set<std::string> entries = Entries(folder);
    const std::set<std::string> in_backup_folder = Entries(BackupFolder());
    if (GetParam() == Road::kNewFile) {
      // Killed between naming the new file and the rename: the complete new
      // file under its hidden name, which the next write replaces.
      if (entries.erase(".zone.wld.new") != 0) {
        EXPECT_EQ(old_bytes, now);
        EXPECT_EQ(new_bytes, wld_test::ReadFile(folder / ".zone.wld.new"));
        fs::remove(folder / ".zone.wld.new");
      }
      EXPECT_EQ(left_alone, entries) << "a temporary file was left behind";
      EXPECT_TRUE(now == old_bytes || now == new_bytes) << "a torn file";
      continue;
    }
    // In place: the only thing ever left is a complete backup of the old bytes.
    std::set<std::string> left;
    for (const std::string& name : GetParam() == Road::kInPlace ? entries : in_backup_folder) {
      if (GetParam() == Road::kInPlaceElsewhere || left_alone.count(name) == 0) left.insert(name);
    }
    if (GetParam() == Road::kInPlaceElsewhere) {
      EXPECT_EQ(left_alone, entries);
    }
    for (const std::string& name : left) {
      EXPECT_EQ("zone.wld.backup", name);
      EXPECT_EQ(old_bytes, wld_test::ReadFile(BackupFolder() / name)) << "an incomplete backup";
    }
    if (now != old_bytes && now != new_bytes) {
      ++torn;
      EXPECT_EQ(1u, left.count("zone.wld.backup")) << "a torn file without its backup";
    }
    fs::remove(BackupFolder() / "zone.wld.backup");
  }
  std::printf("%d of %d kills left the file torn, with its backup\n", torn, kKills);
}

std::string RoadName(const ::testing::TestParamInfo<Road>& info) {
  const char* names[] = {"NewFile", "InPlace", "InPlaceElsewhere"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Roads, Kill, ::testing::Values(Road::kNewFile, Road::kInPlace, Road::kInPlaceElsewhere),
                         RoadName);

}  // namespace
