// The Lua binding's helpers for native functions and methods of controls.
#pragma once

#include "element.h"

#include <lua5.1/lua.hpp>

namespace tk {

// Pushes the one Lua value of e (made on first use, the same ever after).
void push_element(lua_State* L, Element* e);
// The element at idx; raises an argument error when it is not one or it
// has been destroyed.
Element* check_element(lua_State* L, int idx);
// The element at idx, or null when the value is not a live element.
Element* to_element(lua_State* L, int idx);

// Gives e a native callback `name`, called as a script's function would be
// (with the element and the callback's arguments), with `data` as its one
// upvalue: how the toolkit's own dialogs react to the controls they build.
void set_native_callback(Element& e, const char* name, lua_CFunction f, void* data);

// Fills `iup` (at the top of the stack) with the modules' constructors and
// functions; called by iuplua_open and iupcontrolslua_open.
void open_binding(lua_State* L, const char* open_call);
void open_additional_binding(lua_State* L);
// Pushes the iup table.
void push_iup(lua_State* L);
// This layer's version, as iup._VERSION gives it.
const char* toolkit_version();

}  // namespace tk
