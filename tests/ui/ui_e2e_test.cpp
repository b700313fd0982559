// The real programs with their own main.lua, in a folder of their own with
// a copy of the sample, driven as a person would: keys and typing through
// xdotool, the real file dialog, the real message boxes. What they write is
// compared with what the native functions give when called in-process on
// another copy of the same file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "quenby/texture_sets.h"
#include "tests/support/locks.h"
#include "tests/support/lua_state.h"
#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using wld_test::Bytes;

// Runs a shell command; gives its output, and its exit code in rc.
std::string Sh(const std::string& command, int* rc = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
  const int status = pclose(p);
  if (rc != nullptr) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Polls until done() holds, for at most timeout.
bool WaitUntil(const std::function<bool()>& done, milliseconds timeout = milliseconds(15000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(100));
  }
  return true;
}

void Pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

// The id of the visible window titled exactly `title`, or "".
std::string WindowId(const std::string& title) {
  int rc = 0;
  const std::string out = Sh("xdotool search --onlyvisible --name '^" + title + "$'", &rc);
  return rc == 0 ? out.substr(0, out.find('\n')) : "";
}

std::string WaitForWindow(const std::string& title) {
  std::string id;
  WaitUntil([&] { return !(id = WindowId(title)).empty(); });
  return id;
}

bool WaitWindowGone(const std::string& title) {
  return WaitUntil([&] { return WindowId(title).empty(); });
}

// Keys go to the window with the input focus; there is no window manager
// to give it, so each step gives it itself.
void Focus(const std::string& id) { Sh("xdotool windowfocus --sync " + id); }
void Key(const std::string& keys) { Sh("xdotool key --delay 60 " + keys); }
void Type(const std::string& text) { Sh("xdotool type --delay 40 -- '" + text + "'"); }

void Screenshot(const std::string& id, const std::string& name) {
  Sh("import -window " + id + " '" UI_TEST_OUT "/" + name + "'");
}

// The cursor that the X server shows now, as the toolkit's tool tells it
// (its size, hot spot and a checksum of its pixels).
std::string CursorImage() {
  const char* tool = std::getenv("TOOLKIT_CURSOR_IMAGE");
  if (tool == nullptr) return "";
  const std::string out = Sh(std::string("'") + tool + "'");
  return out.substr(0, out.find('\n'));
}

// Puts the pointer over the window at (x, y) from its top-left corner, on
// no control that has a cursor of its own.
void PointAt(const std::string& id, int x, int y) {
  Sh("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
  Pause(200);
}

// The smallest size that the window asks the window manager for, "WxH",
// or "" when it asks for none.
std::string MinimumSize(const std::string& id) {
  const std::string hints = Sh("xprop -id " + id + " WM_NORMAL_HINTS");
  int w = 0, h = 0;
  const size_t at = hints.find("minimum size:");
  if (at == std::string::npos || std::sscanf(hints.c_str() + at, "minimum size: %d by %d", &w, &h) != 2) return "";
  return std::to_string(w) + "x" + std::to_string(h);
}

// Makes the window that size, as a window manager does at the user's
// asking, and gives the size it then has.
std::string ResizeTo(const std::string& id, const std::string& size) {
  const size_t x = size.find('x');
  Sh("xdotool windowsize " + id + " " + size.substr(0, x) + " " + size.substr(x + 1));
  Pause(500);
  int w = 0, h = 0;
  const std::string geometry = Sh("xdotool getwindowgeometry " + id);
  const size_t at = geometry.find("Geometry:");
  if (at == std::string::npos || std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h) != 2) return "";
  return std::to_string(w) + "x" + std::to_string(h);
}

// Makes the window as small as it lets itself be made and takes a
// screenshot there, where nothing may overlap.
void ShowAtSmallestSize(const std::string& id, const std::string& screenshot) {
  const std::string smallest = MinimumSize(id);
  ASSERT_NE("", smallest) << "the window asks for no minimum size";
  EXPECT_EQ(smallest, ResizeTo(id, smallest));
  Screenshot(id, screenshot);
}

Bytes FileBytes(const fs::path& path) { return wld_test::ReadFile(path); }

bool WaitForChange(const fs::path& path, const Bytes& before) {
  return WaitUntil([&] { return FileBytes(path) != before; });
}

// One run of a program in its folder, output to files elsewhere; killed
// when the test ends with it still running. The folder is its home too, so
// that the window shows its paths as "~/sample.wld" (the screenshots go
// into the README).
class Running {
 public:
  Running(const std::string& program, const fs::path& dir, const fs::path& logs)
      : out_(logs / "out.txt"), err_(logs / "err.txt") {
    pid_ = fork();
    if (pid_ == 0) {
      const bool ready = setenv("HOME", dir.c_str(), 1) == 0 && chdir(dir.c_str()) == 0 &&
                         freopen(out_.c_str(), "w", stdout) != nullptr &&
                         freopen(err_.c_str(), "w", stderr) != nullptr;
      if (ready) execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Running() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // The exit code once it has ended, or -1 when it is still running after
  // the timeout or ended by a signal.
  int Wait(milliseconds timeout = milliseconds(20000)) {
    WaitUntil([&] { return !Alive(); }, timeout);
    return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  bool Alive() {
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }
  std::string Out() const { return Text(out_); }
  std::string Err() const { return Text(err_); }

 private:
  static std::string Text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path out_, err_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// A program's folder: its main.lua, a copy of the sample and a text file
// that is no WLD file.
class WindowTest : public ::testing::Test {
 protected:
  explicit WindowTest(const char* name) {
    fs::copy_file(fs::path(SOURCE_DIR) / name / "main.lua", dir / "main.lua");
    fs::copy_file(fs::path(SOURCE_DIR) / "examples" / "sample.wld", sample);
    wld_test::WriteFile(not_wld, std::string("These are notes, not a WLD file.\n"));
  }

  // Opens `file` through the program's real file dialog: Ctrl+O, then the
  // path typed into the chooser's location field.
  void OpenThroughDialog(const std::string& main_window, const fs::path& file) {
    Focus(main_window);
    Key("ctrl+o");
    const std::string chooser = WaitForWindow("Open WLD file");
    ASSERT_FALSE(chooser.empty()) << "no file dialog";
    Focus(chooser);
    Key("ctrl+l ctrl+a");
    Type(file.string());
    Pause(400);
    Key("Return");
    ASSERT_TRUE(WaitWindowGone("Open WLD file"));
  }

  // A message box titled `title` is up: it is answered with Enter and goes.
  void AnswerMessage(const std::string& title, const std::string& screenshot = "") {
    const std::string box = WaitForWindow(title);
    ASSERT_FALSE(box.empty()) << "no message box titled " << title;
    Focus(box);
    if (!screenshot.empty()) Screenshot(box, screenshot);
    Key("Return");
    ASSERT_TRUE(WaitWindowGone(title));
  }

  wld_test::TempDir dir, logs;
  const fs::path sample = dir / "sample.wld";
  const fs::path not_wld = dir / "notes.txt";
};

// Calls the native functions in-process on a file.
class NativeCalls {
 public:
  NativeCalls() {
    lua.SetGlobal("GetTextureSets", GetTextureSets);
    lua.SetGlobal("CopyTextureSet", CopyTextureSet);
  }
  // Lists the file and copies `code` with that listing's high id table, as
  // the program is to do; gives the error text, or "".
  std::string Copy(const fs::path& file, const std::string& code) {
    lua.SetGlobal("path", file.string());
    lua.SetGlobal("code", code);
    const std::string r =
        lua.Run("local high = GetTextureSets(path) CopyTextureSet(path, code, high) return 'copied'");
    return r == "copied" ? "" : r;
  }

 private:
  wld_test::LuaState lua;
};

// The file offset of the flag word of each material fragment, in file
// order, by the test's own reading of the layout.
std::vector<size_t> FlagOffsets(const Bytes& file) {
  std::vector<size_t> offsets;
  const auto parsed = wld_test::ParseWld(file);
  if (!parsed) return offsets;
  for (const wld_test::ParsedFragment& f : parsed->fragments) {
    if (f.type == wld_test::kMaterial) offsets.push_back(f.position + 16);
  }
  return offsets;
}

// Equal files, or where they first differ (whole files are too long to print).
::testing::AssertionResult SameBytes(const Bytes& want, const Bytes& got) {
  if (want == got) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  return ::testing::AssertionFailure() << "files of " << want.size() << " and " << got.size()
                                       << " bytes first differ at byte " << at;
}

Bytes WithFlag(Bytes file, size_t offset, uint32_t flag) {
  wld_test::SetU32(file, offset, flag);
  return file;
}

class QuenbyWindow : public WindowTest {
 protected:
  QuenbyWindow() : WindowTest("quenby") {}
};

// A file that is not a WLD file shows its error and the window goes on;
// then the sample is opened and three sets are copied by keyboard alone.
// The second copy is of the code that the first made and left selected,
// so it needs the high id table of a new listing.
TEST_F(QuenbyWindow, CopiesSetsFromTheSampleAfterAnError) {
  const fs::path expected_file = logs / "expected.wld";
  fs::copy_file(sample, expected_file);
  NativeCalls native;

  Running quenby(QUENBY_PROGRAM, dir.path(), logs.path());
  const std::string window = WaitForWindow("Quenby");
  ASSERT_FALSE(window.empty()) << quenby.Err();

  ASSERT_NO_FATAL_FAILURE(OpenThroughDialog(window, not_wld));
  ASSERT_NO_FATAL_FAILURE(AnswerMessage("Open failed", "quenby_error.png"));
  ASSERT_TRUE(quenby.Alive());

  ASSERT_NO_FATAL_FAILURE(OpenThroughDialog(window, sample));
  Pause(300);
  // {keys, code the selection then holds}: the sample lists abc01 abc02
  // qrs01 abc05 xyz03; each copy selects its new code; Home goes back to
  // the first; Enter is the window's default action, the copy.
  struct Step {
    const char* keys;
    const char* code;
  };
  const Step steps[] = {
      {"Down Down ctrl+d", "qrs01"},  // copied as qrs02, now selected
      {"ctrl+d", "qrs02"},            // copied as qrs03: the new listing's high id
      {"Home Return", "abc01"},       // copied as abc06
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    ASSERT_EQ("", native.Copy(expected_file, step.code));
    const Bytes before = FileBytes(sample);
    Focus(window);
    Key(step.keys);
    ASSERT_TRUE(WaitForChange(sample, before)) << "nothing was written";
    Pause(200);
    EXPECT_TRUE(SameBytes(FileBytes(expected_file), FileBytes(sample)));
  }
  Screenshot(window, "quenby.png");

  // A copy that waits for another program's hold on the file shows that
  // it works: a busy cursor and "Copying…" on the status line, both gone
  // once it is done.
  PointAt(window, 300, 50);  // over the path
  const std::string arrow = CursorImage();
  ASSERT_EQ("", native.Copy(expected_file, "abc06"));
  Bytes before = FileBytes(sample);
  {
    wld_test::HeldLock reader(sample, false);
    Focus(window);
    Key("ctrl+d");
    ASSERT_TRUE(wld_test::WaitForLockWaiter(sample)) << "the copy did not wait for the file";
    Pause(300);
    EXPECT_NE(arrow, CursorImage()) << "no busy cursor during the copy";
    Screenshot(window, "quenby_copying.png");
  }
  ASSERT_TRUE(WaitForChange(sample, before)) << "nothing was written";
  Pause(300);
  EXPECT_TRUE(SameBytes(FileBytes(expected_file), FileBytes(sample)));
  EXPECT_EQ(arrow, CursorImage()) << "the busy cursor stayed";

  // At the smallest size that the window lets itself be made, nothing
  // overlaps (the screenshot shows it).
  ASSERT_NO_FATAL_FAILURE(ShowAtSmallestSize(window, "quenby_smallest.png"));

  Focus(window);
  Key("ctrl+q");
  EXPECT_EQ(0, quenby.Wait()) << quenby.Err();
  EXPECT_EQ("", quenby.Out());
}

class OstrelWindow : public WindowTest {
 protected:
  OstrelWindow() : WindowTest("ostrel") {}
};

// Binary digits typed into a cell and the default flag land on the right
// 4 bytes; after the file is rewritten behind the program's back (as a
// texture-set copy does, moving every fragment) the stale offsets are not
// written to: the program lists again and says so, and the next edit goes
// to the moved flag word.
TEST_F(OstrelWindow, WritesFlagsAndNeverThroughAStaleListing) {
  const Bytes original = FileBytes(sample);
  const std::vector<size_t> flags = FlagOffsets(original);
  ASSERT_EQ(5u, flags.size());

  Running ostrel(OSTREL_PROGRAM, dir.path(), logs.path());
  const std::string window = WaitForWindow("Ostrel");
  ASSERT_FALSE(window.empty()) << ostrel.Err();

  ASSERT_NO_FATAL_FAILURE(OpenThroughDialog(window, not_wld));
  ASSERT_NO_FATAL_FAILURE(AnswerMessage("Open failed", "ostrel_error.png"));
  ASSERT_TRUE(ostrel.Alive());

  ASSERT_NO_FATAL_FAILURE(OpenThroughDialog(window, sample));
  Pause(300);
  // The focus is on the first material's binary cell: typing opens the
  // editor, Enter writes and moves down a line.
  Focus(window);
  Type("00000000000000000000000100000011");
  Key("Return");
  ASSERT_TRUE(WaitForChange(sample, original));
  Pause(200);
  Bytes now = FileBytes(sample);
  EXPECT_TRUE(SameBytes(WithFlag(original, flags[0], 0x00000103), now));

  // Ctrl+D: the default flag, on the second material where Enter left the focus.
  Bytes before = now;
  Focus(window);
  Key("ctrl+d");
  ASSERT_TRUE(WaitForChange(sample, before));
  Pause(200);
  now = FileBytes(sample);
  EXPECT_TRUE(SameBytes(WithFlag(before, flags[1], 0x80000017), now));
  Screenshot(window, "ostrel.png");

  // Rewritten behind its back: every flag word moves.
  NativeCalls native;
  ASSERT_EQ("", native.Copy(sample, "abc01"));
  const Bytes rewritten = FileBytes(sample);
  const std::vector<size_t> moved = FlagOffsets(rewritten);
  ASSERT_EQ(6u, moved.size());
  ASSERT_NE(flags[0], moved[0]);

  Focus(window);
  Key("Up");
  Type("11111111111111111111111111111111");
  Key("Return");
  ASSERT_NO_FATAL_FAILURE(AnswerMessage("File changed"));
  EXPECT_TRUE(SameBytes(rewritten, FileBytes(sample))) << "written through the stale listing";

  Focus(window);
  Key("Up");
  Type("11111111111111111111111111111111");
  Key("Return");
  ASSERT_TRUE(WaitForChange(sample, rewritten));
  Pause(200);
  EXPECT_TRUE(SameBytes(WithFlag(rewritten, moved[0], 0xFFFFFFFF), FileBytes(sample)));

  // The window manager's close button ends the program.
  const char* wmclose = std::getenv("TOOLKIT_WMCLOSE");
  ASSERT_NE(nullptr, wmclose);
  Sh(std::string("'") + wmclose + "' " + window);
  EXPECT_EQ(0, ostrel.Wait()) << ostrel.Err();
  EXPECT_EQ("before\n", ostrel.Out());
}

// Another program replaces the file between Ostrel's listing before a
// write and the write itself: the test holds a reader's lock, so that
// Ostrel's listing goes through and its write waits; meanwhile a copy is
// renamed over the file. The write then finds the new file, where its
// offset no longer holds the material, writes nothing, and the window
// lists the file again and says so; the next write goes to the moved flag.
TEST_F(OstrelWindow, AWriteThatRacesAnotherProgramsRewriteIsRefusedAndListedAgain) {
  Running ostrel(OSTREL_PROGRAM, dir.path(), logs.path());
  const std::string window = WaitForWindow("Ostrel");
  ASSERT_FALSE(window.empty()) << ostrel.Err();
  ASSERT_NO_FATAL_FAILURE(OpenThroughDialog(window, sample));
  Pause(300);

  const fs::path next = dir / "next.wld";
  fs::copy_file(sample, next);
  NativeCalls native;
  ASSERT_EQ("", native.Copy(next, "abc01"));
  const Bytes rewritten = FileBytes(next);
  const std::vector<size_t> moved = FlagOffsets(rewritten);
  ASSERT_EQ(6u, moved.size());
  PointAt(window, 400, 50);  // over the path
  const std::string arrow = CursorImage();
  {
    wld_test::HeldLock reader(sample, false);
    Focus(window);
    Key("Down ctrl+d");  // the second material, whose flag is not the default yet
    ASSERT_TRUE(wld_test::WaitForLockWaiter(sample)) << "the write did not wait for the file";
    // Meanwhile the window shows that it works: a busy cursor and
    // "Writing…" on the status line.
    Pause(300);
    EXPECT_NE(arrow, CursorImage()) << "no busy cursor during the write";
    Screenshot(window, "ostrel_writing.png");
    fs::rename(next, sample);
  }
  ASSERT_NO_FATAL_FAILURE(AnswerMessage("File changed"));
  PointAt(window, 400, 50);
  EXPECT_EQ(arrow, CursorImage()) << "the busy cursor stayed after the refused write";
  EXPECT_TRUE(SameBytes(rewritten, FileBytes(sample))) << "written through the stale listing";

  Focus(window);
  Key("ctrl+d");
  ASSERT_TRUE(WaitForChange(sample, rewritten));
  Pause(200);
  EXPECT_TRUE(SameBytes(WithFlag(rewritten, moved[1], 0x80000017), FileBytes(sample)));

  Focus(window);
  Key("ctrl+q");
  EXPECT_EQ(0, ostrel.Wait()) << ostrel.Err();
}

// A file of 2 GiB, most of it a hole that takes no room on the disk, with
// a material whose flag word is at 0x7FFFFFFF: it lists at once, and the
// offset column shows the whole offset (the screenshot shows it); at the
// smallest size that the window lets itself be made, nothing overlaps.
TEST_F(OstrelWindow, ListsAFileOfTwoGibibytesWithItsWholeOffset) {
  wld_test::WldBuilder wld;
  wld.AddName("");
  const int32_t name = wld.AddName("far_MDF");
  const size_t gap_at = 28 + wld.TableSize() + 8;  // where the big body begins
  const size_t material_at = size_t{INT32_MAX} - 16;
  wld.AddFragment(0x22, static_cast<uint32_t>(material_at - gap_at), {});
  wld.AddFragment(wld_test::kMaterial, wld_test::MaterialBody(name, {.flag = 0x12345678}));
  const Bytes small = wld.Build();
  const fs::path big = dir / "big.wld";
  {
    std::ofstream out(big, std::ios::binary);
    out.write(reinterpret_cast<const char*>(small.data()), static_cast<std::streamsize>(gap_at));
    out.seekp(static_cast<std::streamoff>(material_at));
    out.write(reinterpret_cast<const char*>(small.data() + gap_at), static_cast<std::streamsize>(small.size() - gap_at));
    if (!out) GTEST_SKIP() << "the file system takes no file this large";
  }

  Running ostrel(OSTREL_PROGRAM, dir.path(), logs.path());
  const std::string window = WaitForWindow("Ostrel");
  ASSERT_FALSE(window.empty()) << ostrel.Err();
  ASSERT_NO_FATAL_FAILURE(OpenThroughDialog(window, big));
  Pause(300);
  EXPECT_TRUE(WindowId("Open failed").empty()) << "the file was refused";
  Screenshot(window, "ostrel_big.png");

  ASSERT_NO_FATAL_FAILURE(ShowAtSmallestSize(window, "ostrel_smallest.png"));

  Focus(window);
  Key("ctrl+q");
  EXPECT_EQ(0, ostrel.Wait()) << ostrel.Err();
}

}  // namespace
