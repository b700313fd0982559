// Key codes as the toolkit defines them, and the way a key press reaches the
// script: k_any and the K_<name> callbacks of the element with the focus and
// of its parents.
//
// Codes: printable ASCII characters are their own code (Ctrl, Alt or Sys
// with a letter give the upper-case letter); Backspace, Tab and Enter are 8,
// 9 and 13; other keys are their X keysyms (K_ESC is 0xFF1B, K_F1 0xFFBE...).
// Modifiers are the high bits below; Shift is only added where it does not
// already change the character (K_sHOME, K_sTAB; not for 'A').
//
// Every dialog's window sends its key presses through tk::key_press (the
// element core connects it when the dialog maps), so controls need nothing
// of their own for k_any: the focused widget's element is found through
// tk::element_of.
#pragma once

#include "element.h"

#include <lua5.1/lua.hpp>

namespace tk {

enum : unsigned {
  KEY_SHIFT = 0x10000000u,
  KEY_CTRL = 0x20000000u,
  KEY_ALT = 0x40000000u,
  KEY_SYS = 0x80000000u,
  KEY_MODIFIERS = 0xF0000000u,
};

// The toolkit's code of a key press. It is an int as in the toolkit's C
// API, so a code with Sys is negative.
int key_code(const GdkEventKey* ev);

// The callback name of a code ("K_cA", "K_sHOME", "K_F1"), or null when
// the code has none.
const char* key_name(int code);

// Calls k_any(code) and then the K_<name> callback of e, then of its
// parents up to the dialog, for as long as they answer tk::CONTINUE or do
// not exist. Returns the last answer: tk::CONTINUE when none took the key.
// A tk::CLOSE answer also ends the current loop (tk::call). Callbacks may
// destroy elements: check tk::alive afterwards.
int key_callbacks(Element& e, int code);

// Handles a key press that reached the window of dialog `dlg`: the
// callbacks of the focused element, then the dialog class's `key` hook
// (DEFAULTENTER, DEFAULTESC). True when the key is to go no further
// (a callback answered IGNORE or CLOSE, the hook took it, or the dialog
// went away); false lets GTK give it to the focused widget.
bool key_press(Element& dlg, const GdkEventKey* ev);

// Adds the K_* constants and the key functions (isprint, isXkey,
// isShiftXkey, ..., XkeyBase, XkeyShift, ...) to the table at the top.
void open_keys(lua_State* L);

}  // namespace tk
