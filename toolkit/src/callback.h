// Calling the script's callbacks from the toolkit, with the binding's error
// reporting. Implemented in binding.cpp; usable from any GTK signal handler.
#pragma once

#include "element.h"

#include <initializer_list>
#include <optional>
#include <string>

struct lua_State;

namespace tk {

// One argument of a callback, after the element itself.
struct Arg {
  enum Kind { INT, NUMBER, TEXT, ELEMENT, POINTER, PUSHED } kind;
  long long i = 0;
  double n = 0;
  const char* s = nullptr;  // null pushes nil
  Element* e = nullptr;     // null pushes nil
  void* p = nullptr;        // POINTER: a light userdata, a value without methods
  void (*push)(lua_State*, void*) = nullptr;  // PUSHED: pushes the value of p

  Arg(int v) : kind(INT), i(v) {}
  Arg(long long v) : kind(INT), i(v) {}
  Arg(double v) : kind(NUMBER), n(v) {}
  Arg(const char* v) : kind(TEXT), s(v) {}
  Arg(Element* v) : kind(ELEMENT), e(v) {}
  static Arg pointer(void* v) {
    Arg a(0);
    a.kind = POINTER;
    a.p = v;
    return a;
  }
  // A value that its maker pushes (a drawing canvas with methods).
  static Arg pushed(void (*fn)(lua_State*, void*), void* data) {
    Arg a = pointer(data);
    a.kind = PUSHED;
    a.push = fn;
    return a;
  }
};

// Calls the Lua function stored as callback `name` of e with (e, args...).
// Returns its numeric result, or tk::DEFAULT when there is no such function,
// when it returns something else, or when it fails: the error then goes to
// iup._ERRORMESSAGE (or standard error) and the caller carries on.
// A result of tk::CLOSE also ends the current loop (tk::exit_loop).
// The script may destroy e inside the callback: do not touch e afterwards
// unless tk::alive(&e).
int call(Element& e, const char* name, std::initializer_list<Arg> args = {});
// The same for callbacks whose result is a text; nullopt when the function
// is missing, fails or returns no string or number.
std::optional<std::string> call_text(Element& e, const char* name,
                                     std::initializer_list<Arg> args = {});
bool has_callback(Element& e, const char* name);
// Calls the global callback `name` (upper case, as iup.SetGlobalCallback
// keeps it) with the arguments only, as call() does otherwise.
int call_global(const char* name, std::initializer_list<Arg> args = {});
void remove_global_callback(const char* name);
// A global callback was set or removed (controls/system.cpp starts or stops
// what calls it).
void global_callback_changed(const char* name, bool set);

// Releases a registry reference that C++ code kept (luaL_ref); nothing once
// the Lua state is closing.
void unref(int ref);

// Drops the Lua side of an element that is being destroyed.
void forget(Element& e);

}  // namespace tk
