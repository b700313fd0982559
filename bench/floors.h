// The least work that each native function's job needs, written plainly
// and apart from the code it measures, so that the benchmarks can give each
// function's time as a multiple of its floor in the same run.
#pragma once

#include <cstdint>
#include <string>

#include <lua5.1/lua.hpp>

namespace wld_bench {

// One pass through the file at path from its first byte to its last,
// through one buffer of 1 MiB that is reused (the least a listing must
// read). Gives the bytes read, or -1 when the file does not read.
int64_t StreamingPass(const std::string& path);

// The least a copy must do: the pass above, then a new file in the folder
// of `target` that the kernel fills with the file's bytes (copy_file_range),
// synced and renamed over target. False when any step fails.
bool StreamingCopy(const std::string& path, const std::string& target);

// Sets the global `names` of L to a list of n distinct strings, for the
// tables below (made before the time that counts: a listing's names come
// from the file).
void MakeNames(lua_State* L, int n);

// Builds, in plain Lua 5.1, a list of n tables of nine fields, one name of
// `names` in each, as LoadWLD lists n materials, and drops it. False when
// the chunk fails.
bool BuildNineFieldTables(lua_State* L, int n);

}  // namespace wld_bench
