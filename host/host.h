// The start-up that both programs share: a Lua state with the standard
// libraries and the program's native functions, the toolkit and its Lua
// bindings, then main.lua from the current directory, run once.
#pragma once

#include <span>

#include <lua5.1/lua.hpp>

struct NativeFunction {
  const char* name;  // the Lua global it is stored under
  lua_CFunction function;
};

// Runs the whole program and gives its exit code: 1 when the interpreter
// cannot be created or main.lua cannot be loaded, otherwise 0 (also after a
// runtime error in the script). The globals are set in the order given;
// print_before prints "before\n" right after them.
int RunHost(std::span<const NativeFunction> globals, bool print_before);
