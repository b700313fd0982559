// Files and processes for end-to-end tests of the real programs.
#pragma once

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/wld_builder.h"

namespace wld_test {

// A new, empty folder, removed with its content at the end of the test:
// in the system's temporary folder, or in base.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& content);
void WriteFile(const std::filesystem::path& path, const Bytes& content);
Bytes ReadFile(const std::filesystem::path& path);
// The names of what folder holds; none when it does not exist.
std::set<std::string> Entries(const std::filesystem::path& folder);

struct ProgramRun {
  int exit_code = -1;  // -1 when killed or ended by a signal
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs program with args in folder dir and collects its output. It gets this
// process's environment, plus leak-check suppressions for the system's GUI
// libraries (which keep allocations until exit) when built with the
// sanitizers; it is killed after timeout.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir,
                      std::chrono::seconds timeout = std::chrono::seconds(30));

}  // namespace wld_test
