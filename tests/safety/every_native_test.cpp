// What holds for every native function of both programs: a file locked by
// another program for longer than the wait is not touched and the call
// says why; a path with a NUL byte is refused; a file that is no WLD file
// is refused at its header, whatever its length.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/safety/both_programs.h"
#include "tests/support/child_process.h"
#include "tests/support/locks.h"
#include "tests/support/lua_state.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

namespace fs = std::filesystem;
using wld_test::Bytes;

class EveryNative : public ::testing::Test {
 protected:
  EveryNative() {
    wld_test::SetBothProgramsNatives(lua);
    lua.SetGlobal("path", file().string());
    wld_test::WldBuilder wld;
    const uint32_t bitmap = wld.AddBitmapName("abcde01gh");
    wld.AddTexture("abcde01ghijklmno", bitmap);
    const uint32_t material = wld.AddMaterial("abcde01ghijkl", {.flag = 5});
    wld.AddTableBytes(std::string(2, '\0'));
    original = wld.Build();
    wld_test::WriteFile(file(), original);
    lua.SetGlobal("flag_at", std::to_string(wld.FragmentPosition(material) + 16));
  }
  fs::path file() const { return dir / "zone.wld"; }

  // Every native function, called with the path given as Lua source; the
  // writers with a table of their own naming the file's material.
  static std::vector<std::string> Calls(const std::string& path) {
    return {
        "GetTextureSets(" + path + ")",
        "CopyTextureSet(" + path + ", 'abc01', {})",
        "LoadWLD(" + path + ")",
        "WriteFlag(" + path + ", {offset = flag_at, name = 'abcde01ghijkl'})",
        "WriteEditedBinary(" + path + ", {offset = flag_at, name = 'abcde01ghijkl'}, string.rep('1', 32))",
    };
  }
  static std::string Error(const std::string& call, int arg, const std::string& text) {
    return "error: test:1: bad argument #" + std::to_string(arg) + " to '" + call.substr(0, call.find('(')) +
           "' (" + text + ")";
  }

  wld_test::TempDir dir;
  wld_test::LuaState lua;
  Bytes original;
};

// Each call runs in a process of its own, all at once, while the test
// holds the file as a writer would; each waits, gives up and says why.
TEST_F(EveryNative, AFileThatAnotherProgramKeepsLockedIsLeftAloneWithAClearError) {
  wld_test::HeldLock writer(file(), true);
  std::vector<wld_test::Child> children;
  const std::vector<std::string> calls = Calls("path");
  for (const std::string& call : calls) {
    wld_test::ChildOptions options;
    options.time_limit_seconds = 30;
    children.push_back(wld_test::StartChild(options, [&](std::string& out) {
      out = lua.Run("return " + call);
      return 0;
    }));
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    const wld_test::ChildRun run = wld_test::FinishChild(children[i]);
    EXPECT_EQ(0, run.signal) << calls[i];
    EXPECT_EQ(Error(calls[i], 1, "the file is being changed by another program"), run.out);
  }
  EXPECT_EQ(original, wld_test::ReadFile(file()));
  EXPECT_EQ((std::vector<fs::path>{file()}), std::vector<fs::path>(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// A C path ends at its first NUL, so "zone.wld\0.bak" would name zone.wld.
TEST_F(EveryNative, APathWithANulByteIsRefused) {
  for (const std::string& call : Calls("path .. '\\0.bak'")) {
    EXPECT_EQ(Error(call, 1, "path contains a NUL byte"), lua.Run("return " + call));
    EXPECT_EQ(original, wld_test::ReadFile(file())) << call;
  }
}

// A file far larger than any image could be, holding only zeros: the
// header alone refuses it, before anything else is read or allocated. (A
// sparse file, so that it takes no room on the disk.)
TEST_F(EveryNative, AHugeFileThatIsNoWldFileIsRefusedAtItsHeader) {
  const fs::path huge = dir / "huge.wld";
  const int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const bool made = ftruncate(fd, off_t{2} << 40) == 0;  // 2 TiB
  close(fd);
  if (!made) GTEST_SKIP() << "the file system takes no file this large";
  lua.SetGlobal("huge", huge.string());
  const std::vector<std::string> calls = Calls("huge");
  const std::string refusals[] = {
      Error(calls[0], 1, "File is not a valid WLD file"),
      Error(calls[1], 1, "File is not a valid WLD file"),
      Error(calls[2], 1, "Given file is not a valid WLD file"),
      Error(calls[3], 2, "the file has changed since it was listed"),
      Error(calls[4], 2, "the file has changed since it was listed"),
  };
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(refusals[i], lua.Run("return " + calls[i]));
  EXPECT_EQ(off_t{2} << 40, static_cast<off_t>(fs::file_size(huge)));
}

}  // namespace
