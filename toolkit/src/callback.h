// Calling the script's callbacks from the toolkit, with the binding's error
// reporting. Implemented in binding.cpp; usable from any GTK signal handler.
#pragma once

#include "element.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace tk {

// One argument of a callback, after the element itself.
struct Arg {
  enum Kind { INT, NUMBER, TEXT, ELEMENT, POINTER, INTS, REF } kind;
  long long i = 0;
  double n = 0;
  const char* s = nullptr;  // null pushes nil
  Element* e = nullptr;     // null pushes nil
  void* p = nullptr;        // POINTER: a light userdata, a value without methods
  const int* ints = nullptr;  // INTS: i numbers, pushed as a table {ints[0], ...}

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
  static Arg list(const int* v, size_t n) {
    Arg a(static_cast<long long>(n));
    a.kind = INTS;
    a.ints = v;
    return a;
  }
  // A Lua value that C++ code keeps in the registry (luaL_ref); nil for
  // LUA_NOREF.
  static Arg ref(int r) {
    Arg a(r);
    a.kind = REF;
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

// Releases a registry reference that C++ code kept (see Arg::ref); nothing
// once the Lua state is closing.
void unref(int ref);

// Drops the Lua side of an element that is being destroyed.
void forget(Element& e);

}  // namespace tk
