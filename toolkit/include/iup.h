// Entry points of the toolkit layer that a host program calls at start-up.
// The layer is our own implementation, over GTK 3, of the toolkit API that
// the user-interface scripts are written against.
#pragma once

struct lua_State;

extern "C" {

// Result codes of IupOpen.
enum { IUP_NOERROR = 0, IUP_ERROR = 1, IUP_OPENED = -1 };

// Opens the toolkit (connects to the display). Both arguments may be null.
int IupOpen(int* argc, char*** argv);
// Makes the additional controls (matrix, cells, dial, ...) usable.
int IupControlsOpen(void);
// Sets up the Lua binding: the global `iup`, and the modules that `require`
// finds built in ("iuplua", "iupluacontrols", ...).
// Raises a Lua error when the toolkit could not be opened.
int iuplua_open(lua_State* L);
// Adds the additional controls' constructors and the mask functions to `iup`.
int iupcontrolslua_open(lua_State* L);

}
