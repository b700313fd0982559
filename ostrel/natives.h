// Ostrel's native functions and the texts they share.
#pragma once

#include <lua5.1/lua.hpp>

#include "wld/image.h"
#include "wld/lua_error.h"

// Ostrel's wording of the two load failures; the writers use the first one
// for a file that does not open for update.
inline constexpr wld::WldTexts kOstrelTexts = {"Could not open given WLD filepath",
                                               "Given file is not a valid WLD file"};

// The name that LoadWLD lists for a material whose name_ref is 0 or more.
inline constexpr char kUnnamedMaterial[] = "<Unnamed>";

// LoadWLD(path) -> list of frag data tables, one per material fragment, in
// file order.
int LoadWLD(lua_State* L);

// WriteFlag(path, frag [, value]): writes value, by default 0x80000017, at
// frag's "offset".
int WriteFlag(lua_State* L);

// WriteEditedBinary(path, frag, bits) -> the value that bits spell, written
// at frag's "offset".
int WriteEditedBinary(lua_State* L);
