// Runs the real program in a temporary folder with a main.lua written by the
// test, and compares what it prints and its exit code.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/quenby/copy_reference.h"
#include "tests/support/program_test.h"
#include "tests/support/wld_builder.h"

namespace {

class Quenby : public wld_test::ProgramTest {
 protected:
  Quenby() : ProgramTest(QUENBY_PROGRAM) {}
};

TEST_F(Quenby, WithoutMainLuaPrintsTheLoadErrorAndExitsWith1) {
  const wld_test::ProgramRun run = RunHere();
  EXPECT_EQ(1, run.exit_code) << run.err;
  EXPECT_EQ(0u, run.out.rfind("Error: Could not load script: cannot open main.lua", 0)) << run.out;
  EXPECT_EQ(1, std::count(run.out.begin(), run.out.end(), '\n')) << run.out;
  EXPECT_EQ('\n', run.out.back());
}

TEST_F(Quenby, ASyntaxErrorRunsNothingAndExitsWith1) {
  const wld_test::ProgramRun run = Run("print('ran')\nlocal = 1\n");
  EXPECT_EQ(1, run.exit_code) << run.err;
  EXPECT_EQ(0u, run.out.rfind("Error: Could not load script: main.lua:2:", 0)) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("ran\n")) << run.out;
  EXPECT_EQ(1, std::count(run.out.begin(), run.out.end(), '\n')) << run.out;
}

TEST_F(Quenby, ARuntimeErrorIsPrintedWithItsTextAndExitsWith0) {
  struct Case {
    const char* script;
    const char* out;
  };
  const Case cases[] = {
      {"print('first')\nerror('boom')\n", "first\nRuntime error: main.lua:2: boom\n"},
      {"error(42, 0)\n", "Runtime error: 42\n"},
      {"error({})\n", "Runtime error: (error object is not a string)\n"},
      {"error()\n", "Runtime error: (error object is not a string)\n"},
      {"GetTextureSets('missing.wld')\n",
       "Runtime error: main.lua:1: bad argument #1 to 'GetTextureSets' (Could not open give path)\n"},
  };
  for (const Case& c : cases) {
    const wld_test::ProgramRun run = Run(c.script);
    EXPECT_EQ(0, run.exit_code) << c.script << run.err;
    EXPECT_EQ(c.out, run.out) << c.script;
  }
}

TEST_F(Quenby, AMainChunkThatReturnsPrintsNothingMoreAndExitsWith0) {
  const wld_test::ProgramRun run = Run("print('hello')\nreturn 1, 2\n");
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("hello\n", run.out);
}

TEST_F(Quenby, TheScriptFindsItsEnvironment) {
  const char* script = R"lua(
print("arg", arg)
print("chunk arguments", select("#", ...))
print("natives", type(GetTextureSets), type(CopyTextureSet))
print("iup", type(iup), package.loaded["iuplua"] == iup, iup._IUPOPEN_CALL)
print("libraries", type(string), type(table), type(io), type(os), type(math), type(debug), type(package))
print("own folder", io.open("main.lua") ~= nil)
)lua";
  const std::string expected =
      "arg\tnil\n"
      "chunk arguments\t0\n"
      "natives\tfunction\tfunction\n"
      "iup\ttable\ttrue\tEXTERNAL\n"
      "libraries\ttable\ttable\ttable\ttable\ttable\ttable\ttable\n"
      "own folder\ttrue\n";
  wld_test::ProgramRun run = Run(script);
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(expected, run.out);
  // The command line is not read.
  run = Run(script, {"--help", "other.lua"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(expected, run.out);
}

TEST_F(Quenby, TheScriptListsAFilesTextureSets) {
  wld_test::WldBuilder wld;
  wld.AddBitmapName("abcde01gh");
  wld.AddTexture("abcde01ghijklmno", 1);
  wld.AddBitmapName("abcxy03zz");
  wld.AddBitmapName("qrstu02mn");
  wld_test::WriteFile(dir / "zone.wld", wld.Build());
  wld_test::WriteFile(dir / "bad.wld", std::string("not a WLD file at all, just text"));
  const wld_test::ProgramRun run = Run(R"lua(
local high, codes = GetTextureSets("zone.wld")
for i, code in ipairs(codes) do print(i, code) end
print("abc", high.abc, "qrs", high.qrs)
print(pcall(function() return GetTextureSets("bad.wld") end))
)lua");
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(
      "1\tabc01\n2\tabc03\n3\tqrs02\n"
      "abc\t3\tqrs\t2\n"
      "false\tmain.lua:5: bad argument #1 to 'GetTextureSets' (File is not a valid WLD file)\n",
      run.out);
}

// A file with a texture set of abc01 behind a large fragment of another type.
wld_test::Bytes FileWithASet(size_t other_bytes, int sets) {
  wld_test::WldBuilder wld;
  wld.AddFragment(0x22, wld_test::Bytes(other_bytes, 0x5A));
  for (int i = 0; i < sets; ++i) {
    const uint32_t bitmap = wld.AddBitmapName("abcde01gh");
    const uint32_t texture = wld.AddTexture("abcde01ghijklmno", bitmap);
    const uint32_t texref = wld.AddTextureReference(0, texture);
    wld_test::MaterialWords words;
    words.material_ref = texref;
    wld.AddMaterial("abcde01ghijkl", words);
  }
  wld.AddBitmapName("qrstu04mn");
  wld.AddTableBytes(std::string(2, '\0'));
  return wld.Build();
}

TEST_F(Quenby, TheScriptCopiesATextureSet) {
  const wld_test::Bytes file = FileWithASet(100, 1);
  wld_test::WriteFile(dir / "zone.wld", file);
  const wld_test::ProgramRun run = Run(R"lua(
local high, codes = GetTextureSets("zone.wld")
print(select("#", CopyTextureSet("zone.wld", codes[1], high)))
local high2, codes2 = GetTextureSets("zone.wld")
print(table.concat(codes2, ","), high2.abc, high2.qrs)
print(pcall(CopyTextureSet, "zone.wld", "abc01", {abc = 99}))
print(pcall(CopyTextureSet, "zone.wld", "abc", high))
)lua");
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(
      "0\n"
      "abc01,qrs04,abc02\t2\t4\n"
      "false\tbad argument #2 to '?' (this model can't have any more textures (id is 2 digits))\n"
      "false\tbad argument #2 to '?' (texture-set code must have 5 characters)\n",
      run.out);
  EXPECT_EQ(wld_test::ReferenceCopy(file, "abc01", 1), wld_test::ReadFile(dir / "zone.wld"));
}

// The failing write through the real program: under a file size limit
// that the new file passes, with SIGXFSZ ignored, the file stays byte for
// byte, no temporary file is left, and the script sees the error.
TEST_F(Quenby, AWriteThatFailsPartWayLeavesTheFileAndTheScriptSeesTheError) {
  const char* prlimit = "/usr/bin/prlimit";
  if (access(prlimit, X_OK) != 0) GTEST_SKIP() << "no prlimit";
  const wld_test::Bytes file = FileWithASet(20000, 40);
  wld_test::WriteFile(dir / "zone.wld", file);
  wld_test::WriteFile(dir / "main.lua", std::string(R"lua(
local high, codes = GetTextureSets("zone.wld")
print(pcall(CopyTextureSet, "zone.wld", codes[1], high))
)lua"));
  ASSERT_GT(wld_test::ReferenceCopy(file, "abc01", 1).size(), file.size() + 4096);
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);  // inherited by the program
  const wld_test::ProgramRun run = wld_test::RunProgram(
      prlimit, {"--fsize=" + std::to_string(file.size() + 1024), QUENBY_PROGRAM}, dir.path());
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(
      "false\tbad argument #1 to '?' (could not write WLD file (the file was left unchanged))\n", run.out);
  EXPECT_EQ(file, wld_test::ReadFile(dir / "zone.wld"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"main.lua", "zone.wld"}), names);
}

// Needs the toolkit's dialog; skipped until it exists.
TEST_F(Quenby, AScriptThatShowsADialogAndReturnsEndsAtOnce) {
  const wld_test::ProgramRun run = Run(R"lua(
if not iup.dialog then print("no dialog") return end
iup.dialog{iup.label{title = "shown"}, title = "Quenby test"}:show()
print("shown")
)lua");
  if (run.out == "no dialog\n") GTEST_SKIP() << "the toolkit has no iup.dialog yet";
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("shown\n", run.out);
}

// Needs the toolkit's timer; skipped until it exists.
TEST_F(Quenby, AnErrorInACallbackGoesToErrorMessageAndTheLoopGoesOn) {
  const wld_test::ProgramRun run = Run(R"lua(
if not iup.timer then print("no timer") return end
iup._ERRORMESSAGE = function(message, traceback)
  print("error message", message, type(traceback))
end
local ticks = 0
local timer = iup.timer{time = 20}
function timer:action_cb()
  ticks = ticks + 1
  if ticks == 1 then GetTextureSets("missing.wld") end
  if ticks == 2 then error("second") end
  print("tick", ticks)
  self.run = "NO"
  return iup.CLOSE
end
timer.run = "YES"
iup.MainLoop()
timer:destroy()
print("loop ended")
)lua");
  if (run.out == "no timer\n") GTEST_SKIP() << "the toolkit has no iup.timer yet";
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(
      "error message\tmain.lua:10: bad argument #1 to 'GetTextureSets' (Could not open give path)\tstring\n"
      "error message\tmain.lua:11: second\tstring\n"
      "tick\t3\n"
      "loop ended\n",
      run.out);
}

}  // namespace
