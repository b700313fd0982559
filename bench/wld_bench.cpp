// Benchmarks of the native functions on two synthetic files, made once per
// run in a temporary folder (under TMPDIR; on a tmpfs the disk stays out of
// the figures): a small one and a large one of a few hundred MiB and some
// millions of fragments. bytes_per_second counts the file's
// bytes, items_per_second its fragments (for WriteFlag: calls).
//
// The peak memory of one CopyTextureSet call on the large file is measured
// in a fresh process (this program started again), so that the files and
// tables of the benchmarks do not count.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <lua5.1/lua.hpp>

#include "bench/synthetic_wld.h"
#include "ostrel/natives.h"
#include "quenby/texture_sets.h"
#include "tests/support/program.h"

namespace {

enum class Size { kSmall, kLarge };

struct BenchFile {
  wld_bench::SyntheticWld wld;
  std::string name;
};

const std::filesystem::path& Folder() {
  static const wld_test::TempDir dir;
  return dir.path();
}

// The file of that size, made on first use; benchmarks that change a file
// work on a copy of their own (Path).
const BenchFile& File(Size size) {
  static std::unique_ptr<BenchFile> files[2];
  std::unique_ptr<BenchFile>& file = files[size == Size::kSmall ? 0 : 1];
  if (file == nullptr) {
    file = std::make_unique<BenchFile>();
    file->wld = wld_bench::MakeSyntheticWld(size == Size::kSmall ? 50 : 100000);
    file->name = size == Size::kSmall ? "small" : "large";
    wld_test::WriteFile(Folder() / (file->name + ".wld"), file->wld.bytes);
  }
  return *file;
}

std::string Path(const BenchFile& file, const char* use) {
  return (Folder() / (file.name + "-" + use + ".wld")).string();
}

void ReportFile(benchmark::State& state, const BenchFile& file) {
  const int64_t iterations = static_cast<int64_t>(state.iterations());
  state.SetBytesProcessed(iterations * static_cast<int64_t>(file.wld.bytes.size()));
  state.SetItemsProcessed(iterations * file.wld.fragments);
  state.counters["file_MiB"] = static_cast<double>(file.wld.bytes.size()) / (1 << 20);
  state.counters["fragments"] = file.wld.fragments;
}

// Pushes the function and its path; what else it takes is pushed after.
void PushCall(lua_State* L, lua_CFunction function, const std::string& path) {
  lua_pushcfunction(L, function);
  lua_pushlstring(L, path.data(), path.size());
}

// CopyTextureSet's arguments after the path: the code and a high id table.
void PushCopyArguments(lua_State* L, const wld_bench::SyntheticWld& wld) {
  lua_pushstring(L, wld.code.c_str());
  lua_createtable(L, 0, 1);
  lua_pushinteger(L, wld.high_id);
  lua_setfield(L, -2, wld.prefix.c_str());
}

// Runs the pushed call; false, with the benchmark stopped, when it raised.
bool Run(benchmark::State& state, lua_State* L, int arguments) {
  if (lua_pcall(L, arguments, 0, 0) == 0) return true;
  state.SkipWithError(lua_tostring(L, -1));
  lua_settop(L, 0);
  return false;
}

struct LuaCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};
using Lua = std::unique_ptr<lua_State, LuaCloser>;

void BM_GetTextureSets(benchmark::State& state, Size size) {
  const BenchFile& file = File(size);
  const std::string path = Path(file, "list");
  wld_test::WriteFile(path, file.wld.bytes);
  const Lua lua(luaL_newstate());
  for (auto _ : state) {
    PushCall(lua.get(), GetTextureSets, path);
    if (!Run(state, lua.get(), 1)) break;
  }
  ReportFile(state, file);
}

void BM_LoadWLD(benchmark::State& state, Size size) {
  const BenchFile& file = File(size);
  const std::string path = Path(file, "list");
  wld_test::WriteFile(path, file.wld.bytes);
  const Lua lua(luaL_newstate());
  for (auto _ : state) {
    PushCall(lua.get(), LoadWLD, path);
    if (!Run(state, lua.get(), 1)) break;
  }
  ReportFile(state, file);
  state.counters["materials"] = file.wld.materials;
}

// Each call copies the sets of the first set's code into a fresh copy of
// the file, and the write (to a temporary file, synced and renamed) counts.
void BM_CopyTextureSet(benchmark::State& state, Size size) {
  const BenchFile& file = File(size);
  const std::string path = Path(file, "copy");
  const Lua lua(luaL_newstate());
  for (auto _ : state) {
    state.PauseTiming();
    wld_test::WriteFile(path, file.wld.bytes);
    state.ResumeTiming();
    PushCall(lua.get(), CopyTextureSet, path);
    PushCopyArguments(lua.get(), file.wld);
    if (!Run(state, lua.get(), 3)) break;
  }
  ReportFile(state, file);
}

void BM_WriteFlag(benchmark::State& state, Size size) {
  const BenchFile& file = File(size);
  const std::string path = Path(file, "patch");
  wld_test::WriteFile(path, file.wld.bytes);
  const Lua lua(luaL_newstate());
  lua_State* L = lua.get();
  lua_createtable(L, 0, 1);  // the frag data table, at index 1
  lua_pushinteger(L, file.wld.first_flag_offset);
  lua_setfield(L, 1, "offset");
  lua_Integer value = 0;
  for (auto _ : state) {
    PushCall(L, WriteFlag, path);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, ++value & 0x7FFFFFFF);
    if (!Run(state, L, 3)) break;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["file_MiB"] = static_cast<double>(file.wld.bytes.size()) / (1 << 20);
}

constexpr char kPeakRssChild[] = "--peak-rss-child";

// The peak resident set of this process's memory, in KiB: VmHWM, which
// starts anew at exec (getrusage's figure keeps the parent's from before).
long PeakRssKib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// The child's side: one CopyTextureSet call; prints its peak resident set
// before and after the call, in KiB.
int PeakRssChild(const char* path, const char* code, const char* prefix, const char* high_id) {
  const Lua lua(luaL_newstate());
  lua_State* L = lua.get();
  PushCall(L, CopyTextureSet, path);
  lua_pushstring(L, code);
  lua_createtable(L, 0, 1);
  lua_pushinteger(L, std::atoi(high_id));
  lua_setfield(L, -2, prefix);
  const long before = PeakRssKib();
  const int status = lua_pcall(L, 3, 0, 0);
  const long after = PeakRssKib();
  if (status != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    return 1;
  }
  std::printf("%ld %ld\n", before, after);
  return 0;
}

// Peak resident set of one CopyTextureSet call, in a fresh process, as
// multiples of the file's size: the whole process at its peak, and what
// the call added to what the process held before it.
void BM_CopyTextureSetPeakRss(benchmark::State& state, Size size) {
  const BenchFile& file = File(size);
  const std::string path = Path(file, "rss");
  for (auto _ : state) {
    wld_test::WriteFile(path, file.wld.bytes);
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    const std::string high_id = std::to_string(file.wld.high_id);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl("/proc/self/exe", "wld_bench", kPeakRssChild, path.c_str(), file.wld.code.c_str(),
            file.wld.prefix.c_str(), high_id.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long before_kib = 0, after_kib = 0;
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%ld %ld", &before_kib, &after_kib) != 2 || before_kib < 0) {
      state.SkipWithError("the measuring process failed");
      break;
    }
    const double file_bytes = static_cast<double>(file.wld.bytes.size());
    state.counters["peak_rss_MiB"] = static_cast<double>(after_kib) / 1024;
    state.counters["peak_rss_per_file"] = static_cast<double>(after_kib) * 1024 / file_bytes;
    state.counters["call_rss_per_file"] = static_cast<double>(after_kib - before_kib) * 1024 / file_bytes;
  }
  state.counters["file_MiB"] = static_cast<double>(file.wld.bytes.size()) / (1 << 20);
}

BENCHMARK_CAPTURE(BM_GetTextureSets, small, Size::kSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetTextureSets, large, Size::kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadWLD, small, Size::kSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadWLD, large, Size::kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CopyTextureSet, small, Size::kSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CopyTextureSet, large, Size::kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFlag, small, Size::kSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFlag, large, Size::kLarge)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CopyTextureSetPeakRss, large, Size::kLarge)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], kPeakRssChild) == 0) return PeakRssChild(argv[2], argv[3], argv[4], argv[5]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
