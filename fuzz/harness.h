// What the fuzz entry points share. Each input is a file's bytes: it is
// written to a file of this process's own and the native functions are
// called on its path, in a fresh Lua state, as a script would call them.
// Anything but a result that holds what the call promises, or one of the
// errors it may raise, ends the process through Fail: a finding.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <lua5.1/lua.hpp>

#include "tests/support/program.h"
#include "tests/support/wld_builder.h"

namespace wld_fuzz {

using wld_test::Bytes;

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

// A folder of this process's own, on a tmpfs when there is one (every input
// is written and, for the copy, rewritten), removed at exit.
class Folder {
 public:
  Folder() {
    std::error_code error;
    const bool shm = std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
    std::string pattern = ((shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
                           "wld-fuzz-XXXXXX")
                              .string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The input's file, written anew for each input.
inline const std::string& InputPath() {
  static const Folder folder;
  static const std::string path = folder.File("input.wld");
  return path;
}

inline void WriteInput(const uint8_t* data, size_t size) {
  wld_test::WriteFile(InputPath(), Bytes(data, data + size));
}

// A fresh state with the standard libraries.
class Lua {
 public:
  Lua() : L_(luaL_newstate()) {
    if (L_ == nullptr) Fail("no Lua state");
    luaL_openlibs(L_);
  }
  ~Lua() { lua_close(L_); }
  Lua(const Lua&) = delete;
  Lua& operator=(const Lua&) = delete;
  lua_State* get() const { return L_; }

 private:
  lua_State* L_;
};

// Calls the function under the arguments pushed after it; true with the
// results on the stack, or false with the error's text in error.
inline bool Call(lua_State* L, int arguments, int results, std::string& error) {
  if (lua_pcall(L, arguments, results, 0) == 0) return true;
  const char* text = lua_tostring(L, -1);
  error = text != nullptr ? text : "(an error that is no string)";
  lua_pop(L, 1);
  return false;
}

// Whether error is the argument error against arg with text (called from
// C, the function has no name: '?').
inline bool IsArgError(const std::string& error, int arg, const char* text) {
  return error == "bad argument #" + std::to_string(arg) + " to '?' (" + text + ")";
}

// The codes of a GetTextureSets result (high ids and codes at those stack
// indexes), checked against the listing's rules: a list 1..n of distinct
// strings of at most 5 characters; a high id table whose keys are exactly
// the codes' model prefixes (their first 3 characters, or fewer), each
// holding the greatest texture id (atoi from character 3) among them.
inline std::vector<std::string> ListedCodes(lua_State* L, int high_ids, int codes) {
  if (!lua_istable(L, high_ids) || !lua_istable(L, codes)) Fail("GetTextureSets gave no two tables");
  std::vector<std::string> listed;
  std::set<std::string> seen;
  std::map<std::string, int> highest;
  const int n = static_cast<int>(lua_objlen(L, codes));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, codes, i);
    if (lua_type(L, -1) != LUA_TSTRING) Fail("a listed code is no string");
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    const std::string code(text, length);
    lua_pop(L, 1);
    if (length > 5 || code.find('\0') != std::string::npos) Fail("a code of more than 5 characters");
    if (!seen.insert(code).second) Fail("code listed twice: " + code);
    listed.push_back(code);
    const int id = std::atoi(code.c_str() + std::min<size_t>(length, 3));
    const auto [entry, added] = highest.emplace(code.substr(0, 3), id);
    if (!added) entry->second = std::max(entry->second, id);
  }
  int keys = 0;
  for (lua_pushnil(L); lua_next(L, codes) != 0; lua_pop(L, 1)) ++keys;
  if (keys != n) Fail("the code list has keys besides 1 to n");
  size_t prefixes = 0;
  for (lua_pushnil(L); lua_next(L, high_ids) != 0; lua_pop(L, 1)) {
    if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TNUMBER) Fail("a high id entry of the wrong types");
    size_t length = 0;
    const char* text = lua_tolstring(L, -2, &length);
    const auto entry = highest.find(std::string(text, length));
    if (entry == highest.end()) Fail("a high id for a prefix that no code has");
    if (lua_tonumber(L, -1) != entry->second) Fail("a high id that is not the greatest: " + entry->first);
    ++prefixes;
  }
  if (prefixes != highest.size()) Fail("a model prefix without its high id");
  return listed;
}

}  // namespace wld_fuzz
