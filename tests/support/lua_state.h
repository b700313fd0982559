// A Lua state for tests that call native functions in-process.
#pragma once

#include <string>

#include <lua5.1/lua.hpp>

namespace wld_test {

// An allocator for lua_newstate that refuses to grow any block once its
// budget of growing allocations is spent; -1 means no limit.
struct LimitedAllocator {
  long budget = -1;
  static void* Allocate(void* self, void* block, size_t old_size, size_t new_size);
};

class LuaState {
 public:
  // A state with the standard libraries and describe(v) (see Run).
  LuaState();
  explicit LuaState(LimitedAllocator& allocator);
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* get() const { return L_; }
  void SetGlobal(const char* name, lua_CFunction function);
  void SetGlobal(const char* name, const std::string& value);

  // Runs chunk (named "test" in messages) and gives tostring of its first result, or "error: " and the
  // error's text when it raises. describe(v) renders a value for comparison:
  // strings quoted, a table with keys exactly 1..n as [a,b], any other
  // table as {key=value,...} sorted by key.
  std::string Run(const std::string& chunk);

 private:
  lua_State* L_;
};

}  // namespace wld_test
