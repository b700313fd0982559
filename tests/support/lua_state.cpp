#include "tests/support/lua_state.h"

#include <cstdlib>
#include <stdexcept>

namespace wld_test {
namespace {

constexpr const char* kPrelude = R"lua(
function describe(v)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then return tostring(v) end
  local keys, n = {}, 0
  for k in pairs(v) do keys[#keys + 1] = k; n = n + 1 end
  local is_list = true
  for i = 1, n do if v[i] == nil then is_list = false end end
  local parts = {}
  if is_list then
    for i = 1, n do parts[i] = describe(v[i]) end
    return "[" .. table.concat(parts, ",") .. "]"
  end
  table.sort(keys, function(a, b) return describe(a) < describe(b) end)
  for i, k in ipairs(keys) do parts[i] = describe(k) .. "=" .. describe(v[k]) end
  return "{" .. table.concat(parts, ",") .. "}"
end
)lua";

void Prepare(lua_State* L) {
  if (L == nullptr) throw std::runtime_error("no Lua state");
  luaL_openlibs(L);
  if (luaL_dostring(L, kPrelude) != 0) throw std::runtime_error(lua_tostring(L, -1));
}

}  // namespace

void* LimitedAllocator::Allocate(void* self, void* block, size_t old_size, size_t new_size) {
  auto& allocator = *static_cast<LimitedAllocator*>(self);
  if (new_size == 0) {
    std::free(block);
    return nullptr;
  }
  if (new_size > old_size && allocator.budget >= 0 && allocator.budget-- == 0) {
    allocator.budget = 0;
    return nullptr;
  }
  return std::realloc(block, new_size);
}

LuaState::LuaState() : L_(luaL_newstate()) { Prepare(L_); }

LuaState::LuaState(LimitedAllocator& allocator) : L_(lua_newstate(&LimitedAllocator::Allocate, &allocator)) {
  Prepare(L_);
}

LuaState::~LuaState() { lua_close(L_); }

void LuaState::SetGlobal(const char* name, lua_CFunction function) {
  lua_pushcfunction(L_, function);
  lua_setfield(L_, LUA_GLOBALSINDEX, name);
}

void LuaState::SetGlobal(const char* name, const std::string& value) {
  lua_pushlstring(L_, value.data(), value.size());
  lua_setfield(L_, LUA_GLOBALSINDEX, name);
}

std::string LuaState::Run(const std::string& chunk) {
  const int base = lua_gettop(L_);
  std::string result;
  lua_getglobal(L_, "tostring");
  if (luaL_loadbuffer(L_, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L_, 0, 1, 0) != 0 || lua_pcall(L_, 1, 1, 0) != 0) {
    const char* text = lua_tostring(L_, -1);
    result = std::string("error: ") + (text != nullptr ? text : "(not a string)");
  } else {
    result = lua_tostring(L_, -1);
  }
  lua_settop(L_, base);
  return result;
}

}  // namespace wld_test
