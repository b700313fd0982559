// Runs the real program in a temporary folder with a main.lua written by the
// test, and compares what it prints and its exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/program_test.h"
#include "tests/support/wld_builder.h"

namespace {

class Ostrel : public wld_test::ProgramTest {
 protected:
  Ostrel() : ProgramTest(OSTREL_PROGRAM) {}
};

TEST_F(Ostrel, WithoutMainLuaPrintsBeforeThenTheLoadErrorAndExitsWith1) {
  const wld_test::ProgramRun run = RunHere();
  EXPECT_EQ(1, run.exit_code) << run.err;
  // The interpreter's text ends with the system's wording of the error.
  EXPECT_EQ(0u, run.out.rfind("before\nError: Could not load script: cannot open main.lua", 0)) << run.out;
  EXPECT_EQ(2, std::count(run.out.begin(), run.out.end(), '\n')) << run.out;
  EXPECT_EQ('\n', run.out.back());
}

TEST_F(Ostrel, ASyntaxErrorRunsNothingAndExitsWith1) {
  const wld_test::ProgramRun run = Run("print('ran')\nlocal = 1\n");
  EXPECT_EQ(1, run.exit_code) << run.err;
  EXPECT_EQ(0u, run.out.rfind("before\nError: Could not load script: main.lua:2:", 0)) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("ran\n")) << run.out;
  EXPECT_EQ(2, std::count(run.out.begin(), run.out.end(), '\n')) << run.out;
}

TEST_F(Ostrel, ARuntimeErrorIsPrintedWithItsTextAndExitsWith0) {
  struct Case {
    const char* script;
    const char* out;
  };
  const Case cases[] = {
      {"print('first')\nerror('boom')\n", "before\nfirst\nRuntime error: main.lua:2: boom\n"},
      {"error(42, 0)\n", "before\nRuntime error: 42\n"},
      {"LoadWLD('missing.wld')\n",
       "before\nRuntime error: main.lua:1: bad argument #1 to 'LoadWLD' (Could not open given WLD filepath)\n"},
      {"WriteFlag('missing.wld', {})\n",
       "before\nRuntime error: main.lua:1: bad argument #2 to 'WriteFlag' (Given table has invalid 'offset' "
       "value)\n"},
  };
  for (const Case& c : cases) {
    const wld_test::ProgramRun run = Run(c.script);
    EXPECT_EQ(0, run.exit_code) << c.script << run.err;
    EXPECT_EQ(c.out, run.out) << c.script;
  }
}

TEST_F(Ostrel, AMainChunkThatReturnsPrintsNothingMoreAndExitsWith0) {
  const wld_test::ProgramRun run = Run("print('hello')\nreturn 1, 2\n");
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("before\nhello\n", run.out);
}

TEST_F(Ostrel, TheScriptFindsItsEnvironment) {
  const char* script = R"lua(
print("arg", arg)
print("chunk arguments", select("#", ...))
print("natives", type(LoadWLD), type(WriteFlag), type(WriteEditedBinary))
print("iup", type(iup), package.loaded["iuplua"] == iup, iup._IUPOPEN_CALL)
)lua";
  const std::string expected =
      "before\n"
      "arg\tnil\n"
      "chunk arguments\t0\n"
      "natives\tfunction\tfunction\tfunction\n"
      "iup\ttable\ttrue\tEXTERNAL\n";
  wld_test::ProgramRun run = Run(script);
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(expected, run.out);
  // The command line is not read.
  run = Run(script, {"--help", "other.lua"});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(expected, run.out);
}

TEST_F(Ostrel, TheScriptListsAndPatchesAFilesMaterials) {
  wld_test::WldBuilder wld;
  wld.AddBitmapName("abcde01gh");
  wld.AddMaterial("first_MDF", {.flag = 5});
  wld.AddMaterial("second_MDF", {.flag = -1});
  const wld_test::Bytes file = wld.Build();
  wld_test::WriteFile(dir / "zone.wld", file);
  const wld_test::ProgramRun run = Run(R"lua(
local list = LoadWLD("zone.wld")
for i, frag in ipairs(list) do print(i, frag.name, frag.flag) end
WriteFlag("zone.wld", list[1])
print(WriteEditedBinary("zone.wld", list[2], string.rep("0", 28) .. "0101"))
for i, frag in ipairs(LoadWLD("zone.wld")) do print(i, frag.name, frag.flag) end
)lua");
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(
      "before\n"
      "1\tfirst_MDF\t5\n2\tsecond_MDF\t-1\n"
      "5\n"
      "1\tfirst_MDF\t-2147483625\n2\tsecond_MDF\t5\n",
      run.out);
  wld_test::Bytes patched = file;
  wld_test::SetU32(patched, wld.FragmentPosition(2) + 16, 0x80000017);
  wld_test::SetU32(patched, wld.FragmentPosition(3) + 16, 5);
  EXPECT_EQ(patched, wld_test::ReadFile(dir / "zone.wld"));
}

// Needs the toolkit's dialog; skipped until it exists.
TEST_F(Ostrel, AScriptThatShowsADialogAndReturnsEndsAtOnce) {
  const wld_test::ProgramRun run = Run(R"lua(
if not iup.dialog then print("no dialog") return end
iup.dialog{iup.label{title = "shown"}, title = "Ostrel test"}:show()
print("shown")
)lua");
  if (run.out == "before\nno dialog\n") GTEST_SKIP() << "the toolkit has no iup.dialog yet";
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("before\nshown\n", run.out);
}

}  // namespace
