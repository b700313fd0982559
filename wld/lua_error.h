// The Lua side of reading a WLD file: each program words the two failures
// its own way, and raises them only once it holds nothing (a Lua error
// unwinds with longjmp and would skip every destructor).
#pragma once

#include <cstring>

#include <lua5.1/lua.hpp>

#include "wld/image.h"

namespace wld {

struct WldTexts {
  const char* cannot_open;  // for WldError::kCannotOpen
  const char* not_wld;      // for WldError::kNotWld
};

// The texts that every native function shares.
inline constexpr char kBusyText[] = "the file is being changed by another program";
inline constexpr char kNulInPathText[] = "path contains a NUL byte";

// Raises error as an argument error against argument arg; does not return.
// kBusy is worded by kBusyText.
int RaiseWldError(lua_State* L, int arg, WldError error, const WldTexts& texts);

// Raises kNulInPathText against arg when the path, a Lua string of
// path_length bytes, holds a NUL byte (a C path ends at its first NUL, so
// it would name another file); does not return then. Called where the
// path is about to be opened.
inline void CheckPathHasNoNul(lua_State* L, int arg, const char* path, size_t path_length) {
  luaL_argcheck(L, std::strlen(path) == path_length, arg, kNulInPathText);
}

namespace detail {

// Holds the listing (the locked file, its image and whatever else Listing
// keeps) while `push`, already on the stack, builds the results under
// lua_pcall, and has released it when it returns. push finds the Listing
// as its light userdata argument, walks its image, and leaves in `walked`
// how the walk ended.
template <typename Listing>
WldError LoadAndPush(lua_State* L, const char* path, int results, int& lua_status) {
  Listing listing;
  WldError error = OpenWldFile(path, LockKind::kShared, listing.file);
  if (error == WldError::kNone) error = ReadWldImage(listing.file, listing.image);
  if (error != WldError::kNone) return error;
  lua_pushlightuserdata(L, &listing);
  lua_status = lua_pcall(L, 1, results, 0);
  return lua_status == 0 ? listing.walked : WldError::kNone;
}

}  // namespace detail

// The body of a native function that lists a WLD file: argument 1 is the
// path; the file is opened under a shared lock, push gives `results` values
// from its one walk, and a failure is raised against argument 1 with the
// program's own texts, or Lua's own error (memory) passed on, after
// everything was released.
template <typename Listing>
int ListWldFile(lua_State* L, lua_CFunction push, int results, const WldTexts& texts) {
  size_t path_length = 0;
  const char* path = luaL_checklstring(L, 1, &path_length);
  CheckPathHasNoNul(L, 1, path, path_length);
  // Pushed before anything is held: pushing a function can raise.
  lua_pushcfunction(L, push);
  int lua_status = 0;
  const WldError error = detail::LoadAndPush<Listing>(L, path, results, lua_status);
  if (error != WldError::kNone) return RaiseWldError(L, 1, error, texts);
  if (lua_status != 0) return lua_error(L);
  return results;
}

}  // namespace wld
