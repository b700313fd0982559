// A GoogleTest fixture for end-to-end tests: runs one of the real programs
// in a temporary folder of its own, with a main.lua written by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program.h"

namespace wld_test {

class ProgramTest : public ::testing::Test {
 protected:
  explicit ProgramTest(const char* program) : program_(program) {}

  // Writes main_lua into the folder, then runs the program there.
  ProgramRun Run(const std::string& main_lua, const std::vector<std::string>& args = {}) {
    WriteFile(dir / "main.lua", main_lua);
    return RunHere(args);
  }
  // Runs the program in the folder as it is.
  ProgramRun RunHere(const std::vector<std::string>& args = {}) {
    ProgramRun run = RunProgram(program_, args, dir.path());
    EXPECT_FALSE(run.timed_out);
    return run;
  }

  TempDir dir;

 private:
  const char* program_;
};

}  // namespace wld_test
