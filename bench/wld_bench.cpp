// Benchmarks of the native functions on synthetic files made once per run
// in a temporary folder (under TMPDIR; on a tmpfs the disk stays out of the
// figures): a small one, a large one of at least 512 MiB and, for the peak
// memory only, a huge one of at least 2 GiB.
//
// Each function is timed beside the floor of its job (bench/floors.h), in
// the same iterations, one right after the other: the counter "ratio" is
// the function's time over the floor's, "floor_ms" the floor's time.
// GetTextureSets' floor is one streaming pass through the file; LoadWLD's
// the pass plus plain Lua building as many nine-field tables as the file
// has materials; CopyTextureSet's a streaming copy (the pass, then the
// kernel copying the file into a new one, synced and renamed over it).
// bytes_per_second counts the file's bytes, items_per_second its fragments
// (for WriteFlag: calls).
//
// The peak resident memory of one call is measured in a fresh process
// (this program started again), so that the files and tables of the other
// benchmarks do not count.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <lua5.1/lua.hpp>

#include "bench/floors.h"
#include "bench/synthetic_wld.h"
#include "host/lua_heap.h"
#include "ostrel/natives.h"
#include "quenby/texture_sets.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

enum class Size { kSmall, kLarge, kHuge };

// Texture sets in each file: about 3.2 KiB of file each.
constexpr uint32_t kSets[] = {50, 168000, 670000};
constexpr const char* kNames[] = {"small", "large", "huge"};

// A synthetic file on disk; what the benchmarks need to know of it.
struct BenchFile {
  std::string path;
  uint64_t bytes = 0;
  wld_bench::SyntheticWld wld;  // without its bytes, which are on disk
};

const fs::path& Folder() {
  static const wld_test::TempDir dir;
  return dir.path();
}

// The file of that size, made on first use and never changed; benchmarks
// that change a file work on copies (FreshCopy).
const BenchFile& File(Size size) {
  static std::unique_ptr<BenchFile> files[3];
  std::unique_ptr<BenchFile>& file = files[static_cast<int>(size)];
  if (file == nullptr) {
    file = std::make_unique<BenchFile>();
    file->wld = wld_bench::MakeSyntheticWld(kSets[static_cast<int>(size)]);
    file->path = (Folder() / (std::string(kNames[static_cast<int>(size)]) + ".wld")).string();
    wld_test::WriteFile(file->path, file->wld.bytes);
    file->bytes = file->wld.bytes.size();
    wld_test::Bytes().swap(file->wld.bytes);
  }
  return *file;
}

// A copy of the file under a name of its own, made file to file.
std::string FreshCopy(const BenchFile& file, const char* use) {
  const std::string path = file.path.substr(0, file.path.size() - 4) + "-" + use + ".wld";
  fs::copy_file(file.path, path, fs::copy_options::overwrite_existing);
  return path;
}

void ReportFile(benchmark::State& state, const BenchFile& file) {
  const int64_t iterations = static_cast<int64_t>(state.iterations());
  state.SetBytesProcessed(iterations * static_cast<int64_t>(file.bytes));
  state.SetItemsProcessed(iterations * file.wld.fragments);
  state.counters["file_MiB"] = static_cast<double>(file.bytes) / (1 << 20);
  state.counters["fragments"] = file.wld.fragments;
}

// The state a host makes: on the interpreter's own heap.
class HostLua {
 public:
  HostLua() : L_(NewLuaState(heap_)) { luaL_openlibs(L_); }
  ~HostLua() { lua_close(L_); }
  HostLua(const HostLua&) = delete;
  HostLua& operator=(const HostLua&) = delete;
  lua_State* get() const { return L_; }

 private:
  LuaHeap heap_;
  lua_State* L_;
};

// A state of the stock interpreter, for the floors written in Lua.
class PlainLua {
 public:
  PlainLua() : L_(luaL_newstate()) { luaL_openlibs(L_); }
  ~PlainLua() { lua_close(L_); }
  PlainLua(const PlainLua&) = delete;
  PlainLua& operator=(const PlainLua&) = delete;
  lua_State* get() const { return L_; }

 private:
  lua_State* L_;
};

// Pushes the function and its path; what else it takes is pushed after.
void PushCall(lua_State* L, lua_CFunction function, const std::string& path) {
  lua_pushcfunction(L, function);
  lua_pushlstring(L, path.data(), path.size());
}

// CopyTextureSet's arguments after the path: the code and a high id table.
void PushCopyArguments(lua_State* L, const std::string& code, const std::string& prefix, int high_id) {
  lua_pushstring(L, code.c_str());
  lua_createtable(L, 0, 1);
  lua_pushinteger(L, high_id);
  lua_setfield(L, -2, prefix.c_str());
}

// Runs the pushed call, dropping its results; false, with the benchmark
// stopped, when it raised.
bool Run(benchmark::State& state, lua_State* L, int arguments) {
  const bool ran = lua_pcall(L, arguments, 0, 0) == 0;
  if (!ran) state.SkipWithError(lua_tostring(L, -1));
  lua_settop(L, 0);
  return ran;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times floor() and then call() in every iteration; the benchmark's time
// is the call's. prepare() runs first, untimed, and gives false to stop.
template <typename Prepare, typename Floor, typename Call>
void AgainstFloor(benchmark::State& state, Prepare prepare, Floor floor, Call call) {
  double floor_seconds = 0, call_seconds = 0;
  for (auto _ : state) {
    if (!prepare()) break;
    const Clock::time_point start = Clock::now();
    if (!floor()) {
      state.SkipWithError("the floor failed");
      break;
    }
    const Clock::time_point floor_done = Clock::now();
    if (!call()) break;
    const Clock::time_point done = Clock::now();
    floor_seconds += Seconds(floor_done - start);
    call_seconds += Seconds(done - floor_done);
    state.SetIterationTime(Seconds(done - floor_done));
  }
  if (floor_seconds > 0) {
    state.counters["floor_ms"] = floor_seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = call_seconds / floor_seconds;
  }
}

void BM_GetTextureSets(benchmark::State& state, Size size) {
  const BenchFile& file = File(size);
  const HostLua lua;
  AgainstFloor(
      state, [] { return true; }, [&] { return wld_bench::StreamingPass(file.path) == int64_t(file.bytes); },
      [&] {
        PushCall(lua.get(), GetTextureSets, file.path);
        return Run(state, lua.get(), 1);
      });
  ReportFile(state, file);
}

// Cold: a fresh state for each call, as for its floor, so that the
// listing's tables take memory that the process has not used before (a
// program's first listing). Warm: one state for all calls, the tables of
// the one before collected first, untimed (a program listing again).
void BM_LoadWLD(benchmark::State& state, Size size, bool warm) {
  const BenchFile& file = File(size);
  std::unique_ptr<HostLua> lua;
  std::unique_ptr<PlainLua> plain;
  AgainstFloor(
      state,
      [&] {
        if (warm && lua != nullptr) {
          lua_gc(lua->get(), LUA_GCCOLLECT, 0);
          lua_gc(plain->get(), LUA_GCCOLLECT, 0);
          return true;
        }
        lua.reset();
        plain.reset();
        lua = std::make_unique<HostLua>();
        plain = std::make_unique<PlainLua>();
        wld_bench::MakeNames(plain->get(), static_cast<int>(file.wld.materials));
        return true;
      },
      [&] {
        return wld_bench::StreamingPass(file.path) == int64_t(file.bytes) &&
               wld_bench::BuildNineFieldTables(plain->get(), static_cast<int>(file.wld.materials));
      },
      [&] {
        PushCall(lua->get(), LoadWLD, file.path);
        return Run(state, lua->get(), 1);
      });
  ReportFile(state, file);
  state.counters["materials"] = file.wld.materials;
}

// Each call copies the sets of the first set's code into a fresh copy of
// the file, as its floor copies another fresh copy; the write (to a new
// file, synced and renamed over the old) counts.
void BM_CopyTextureSet(benchmark::State& state, Size size) {
  const BenchFile& file = File(size);
  const HostLua lua;
  std::string path, floor_path;
  AgainstFloor(
      state,
      [&] {
        path = FreshCopy(file, "copy");
        floor_path = FreshCopy(file, "floor");
        return true;
      },
      [&] { return wld_bench::StreamingCopy(floor_path, floor_path); },
      [&] {
        PushCall(lua.get(), CopyTextureSet, path);
        PushCopyArguments(lua.get(), file.wld.code, file.wld.prefix, file.wld.high_id);
        return Run(state, lua.get(), 3);
      });
  fs::remove(path);
  fs::remove(floor_path);
  ReportFile(state, file);
}

void BM_WriteFlag(benchmark::State& state, Size size) {
  const BenchFile& file = File(size);
  const std::string path = FreshCopy(file, "patch");
  const HostLua lua;
  lua_State* L = lua.get();
  lua_createtable(L, 0, 1);  // the frag data table, at index 1
  lua_pushinteger(L, file.wld.first_flag_offset);
  lua_setfield(L, 1, "offset");
  lua_Integer value = 0;
  for (auto _ : state) {
    PushCall(L, WriteFlag, path);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, ++value & 0x7FFFFFFF);
    if (lua_pcall(L, 3, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  fs::remove(path);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["file_MiB"] = static_cast<double>(file.bytes) / (1 << 20);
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

// The child's side: one call of the function named, in a state as the
// host makes it; prints its peak resident set before and after the call,
// in KiB.
int PeakRssChild(const char* function, const char* path, const char* code, const char* prefix, const char* high_id) {
  const HostLua lua;
  lua_State* L = lua.get();
  int arguments = 1;
  if (std::strcmp(function, "GetTextureSets") == 0) {
    PushCall(L, GetTextureSets, path);
  } else if (std::strcmp(function, "LoadWLD") == 0) {
    PushCall(L, LoadWLD, path);
  } else {
    PushCall(L, CopyTextureSet, path);
    PushCopyArguments(L, code, prefix, std::atoi(high_id));
    arguments = 3;
  }
  const long before = PeakRssKib();
  const int status = lua_pcall(L, arguments, LUA_MULTRET, 0);
  const long after = PeakRssKib();
  if (status != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    return 1;
  }
  std::printf("%ld %ld\n", before, after);
  return 0;
}

// Peak resident set of one call, in a fresh process: the whole process at
// its peak in MiB and as a share of the file's size, and what the call
// added to what the process held before it.
void BM_PeakRss(benchmark::State& state, const char* function, Size size) {
  const BenchFile& file = File(size);
  const bool copies = std::strcmp(function, "CopyTextureSet") == 0;
  for (auto _ : state) {
    const std::string path = copies ? FreshCopy(file, "rss") : file.path;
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
      execl("/proc/self/exe", "wld_bench", kPeakRssChild, function, path.c_str(), file.wld.code.c_str(),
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
    if (copies) fs::remove(path);
    long before_kib = 0, after_kib = 0;
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%ld %ld", &before_kib, &after_kib) != 2 || before_kib < 0) {
      state.SkipWithError("the measuring process failed");
      break;
    }
    const double file_bytes = static_cast<double>(file.bytes);
    state.counters["peak_rss_MiB"] = static_cast<double>(after_kib) / 1024;
    state.counters["peak_rss_per_file"] = static_cast<double>(after_kib) * 1024 / file_bytes;
    state.counters["call_rss_per_file"] = static_cast<double>(after_kib - before_kib) * 1024 / file_bytes;
  }
  state.counters["file_MiB"] = static_cast<double>(file.bytes) / (1 << 20);
}

#define AGAINST_FLOOR(function, size, unit) \
  BENCHMARK_CAPTURE(function, size, Size::k##size)->Unit(benchmark::unit)->UseManualTime()

AGAINST_FLOOR(BM_GetTextureSets, Small, kMicrosecond);
AGAINST_FLOOR(BM_GetTextureSets, Large, kMillisecond);
BENCHMARK_CAPTURE(BM_LoadWLD, Small_cold, Size::kSmall, false)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_LoadWLD, Large_cold, Size::kLarge, false)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_LoadWLD, Large_warm, Size::kLarge, true)->Unit(benchmark::kMillisecond)->UseManualTime();
AGAINST_FLOOR(BM_CopyTextureSet, Small, kMicrosecond);
AGAINST_FLOOR(BM_CopyTextureSet, Large, kMillisecond);
BENCHMARK_CAPTURE(BM_WriteFlag, Small, Size::kSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFlag, Large, Size::kLarge)->Unit(benchmark::kMicrosecond)->UseRealTime();

#define PEAK_RSS(function, size) \
  BENCHMARK_CAPTURE(BM_PeakRss, function##_##size, #function, Size::k##size) \
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)

PEAK_RSS(GetTextureSets, Large);
PEAK_RSS(LoadWLD, Large);
PEAK_RSS(CopyTextureSet, Large);
PEAK_RSS(GetTextureSets, Huge);
PEAK_RSS(LoadWLD, Huge);
PEAK_RSS(CopyTextureSet, Huge);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], kPeakRssChild) == 0) {
    return PeakRssChild(argv[2], argv[3], argv[4], argv[5], argv[6]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
