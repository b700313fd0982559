#include "bench/floors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace wld_bench {

namespace {

constexpr size_t kBuffer = size_t{1} << 20;

// A 1 MiB buffer in a huge page of its own, as the listings have theirs.
class Buffer {
 public:
  Buffer() {
    void* p = mmap(nullptr, size_t{2} << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    madvise(p, size_t{2} << 20, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
  }
  ~Buffer() {
    if (data_ != nullptr) munmap(data_, size_t{2} << 20);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
};

int64_t Pass(int fd) {
  const Buffer buffer;
  if (buffer.data() == nullptr) return -1;
  int64_t total = 0;
  for (;;) {
    const ssize_t got = pread(fd, buffer.data(), kBuffer, total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) return total;
    total += got;
  }
}

}  // namespace

int64_t StreamingPass(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int64_t total = Pass(fd);
  close(fd);
  return total;
}

bool StreamingCopy(const std::string& path, const std::string& target) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int64_t size = Pass(in);
  const std::string folder = target.substr(0, target.rfind('/'));
  const int out = size < 0 ? -1 : open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  bool done = out >= 0;
  off_t from = 0, to = 0;
  while (done && from < size) {
    const ssize_t copied = copy_file_range(in, &from, out, &to, static_cast<size_t>(size - from), 0);
    done = copied > 0 || (copied < 0 && errno == EINTR);
  }
  if (done) done = fsync(out) == 0;
  const std::string name = target + ".floor";
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
  unlink(name.c_str());
  if (done) done = linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  if (done) done = rename(name.c_str(), target.c_str()) == 0;
  if (out >= 0) close(out);
  close(in);
  return done;
}

void MakeNames(lua_State* L, int n) {
  lua_createtable(L, n, 0);
  for (int i = 1; i <= n; ++i) {
    const std::string name = "abcde" + std::to_string(i % 100) + "ghijkl" + std::to_string(i);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawseti(L, -2, i);
  }
  lua_setfield(L, LUA_GLOBALSINDEX, "names");
}

bool BuildNineFieldTables(lua_State* L, int n) {
  static const char kChunk[] =
      "local n, names = ...\n"
      "local list = {}\n"
      "for i = 1, n do\n"
      "  list[i] = {name = names[i], offset = i * 44 + 16, header_flag = 2, flag = -2147483647,\n"
      "             other_flag = 0, float1 = 0.75, float2 = 1.0, pair_u = 0, pair_f = 0.5}\n"
      "end\n"
      "return #list\n";
  if (luaL_loadbuffer(L, kChunk, sizeof kChunk - 1, "floor") != 0) return false;
  lua_pushinteger(L, n);
  lua_getfield(L, LUA_GLOBALSINDEX, "names");
  const bool ran = lua_pcall(L, 2, 1, 0) == 0 && lua_tointeger(L, -1) == n;
  lua_settop(L, 0);
  return ran;
}

}  // namespace wld_bench
