// The Lua binding: elements as Lua values, attributes and callbacks as their
// fields, the functions and constants of `iup`, and calling callbacks with
// the binding's error reporting.
//
// Every native function here checks its arguments before it does any work
// that allocates in C++, and C++ code never raises a Lua error, so no Lua
// error unwinds through a frame that owns C++ objects. Calls into Lua from
// GTK run under lua_cpcall.
#include "binding.h"

#include "callback.h"
#include "dialogs.h"
#include "keys.h"
#include "mask.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace tk {

namespace {

const char* const HANDLE = "iupHandle";
// Registry keys: addresses of these.
char handles_key;    // lightuserdata(Element*) -> the element's userdata
char methods_key;    // methods every element has
char iup_key;        // the iup table
char traceback_key;  // traceback of the last failed callback
char debug_tb_key;   // debug.traceback as it was at start
char global_cbs_key; // upper-case name -> function: iup.SetGlobalCallback

lua_State* g_L = nullptr;  // the one state the binding serves
const char* g_open_call = "EXTERNAL";

const char* push_case(lua_State* L, const char* s, size_t len, int (*conv)(int)) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < len; ++i) luaL_addchar(&b, static_cast<char>(conv(static_cast<unsigned char>(s[i]))));
  luaL_pushresult(&b);
  return lua_tostring(L, -1);
}

void push_registry(lua_State* L, char* key) {
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

// --- Errors in callbacks ---------------------------------------------------

// Message handler: keeps the traceback of the failing callback aside and
// leaves the message as it is.
int on_error(lua_State* L) {
  lua_pushlightuserdata(L, &traceback_key);
  push_registry(L, &debug_tb_key);
  if (lua_isfunction(L, -1)) {
    lua_pushliteral(L, "");
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    // It starts with the newline that follows the empty message.
    size_t len = 0;
    const char* tb = lua_tolstring(L, -1, &len);
    if (tb && len > 0 && tb[0] == '\n') {
      lua_pushlstring(L, tb + 1, len - 1);
      lua_remove(L, -2);
    }
  } else {
    lua_pop(L, 1);
    lua_pushliteral(L, "");
  }
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_settop(L, 1);
  return 1;
}

// The error value is at the top: hand it with its traceback to
// iup._ERRORMESSAGE, or to standard error when that is nil.
void report(lua_State* L) {
  if (!lua_isstring(L, -1))
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, -1));
  const int msg = lua_gettop(L);
  push_registry(L, &traceback_key);
  const int tb = lua_gettop(L);
  push_registry(L, &iup_key);
  lua_getfield(L, -1, "_ERRORMESSAGE");
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, msg);
    lua_pushvalue(L, tb);
    if (lua_pcall(L, 2, 0, 0) != 0) {
      const char* again = lua_tostring(L, -1);
      std::fprintf(stderr, "%s\n", again ? again : "(error in _ERRORMESSAGE)");
    }
  } else {
    const char* t = lua_tostring(L, tb);
    std::fprintf(stderr, "%s\n%s\n", lua_tostring(L, msg), t ? t : "");
    std::fflush(stderr);
  }
}

int default_error_message(lua_State* L) {
  const char* msg = luaL_optstring(L, 1, "");
  const char* tb = luaL_optstring(L, 2, nullptr);
  message_box("Error Message", msg, tb, GTK_MESSAGE_ERROR);
  return 0;
}

// --- Calling callbacks -----------------------------------------------------

struct CallCtx {
  Element* e;
  const char* name;
  std::initializer_list<Arg> args = {};
  int code = DEFAULT;
  std::string* text = nullptr;
  bool got_text = false;
  bool only_check = false;
  bool exists = false;
};

void push_arg(lua_State* L, const Arg& a) {
  switch (a.kind) {
    case Arg::INT: lua_pushinteger(L, static_cast<lua_Integer>(a.i)); break;
    case Arg::NUMBER: lua_pushnumber(L, a.n); break;
    case Arg::TEXT:
      if (a.s)
        lua_pushstring(L, a.s);
      else
        lua_pushnil(L);
      break;
    case Arg::ELEMENT: push_element(L, a.e); break;
    case Arg::POINTER: lua_pushlightuserdata(L, a.p); break;
    case Arg::PUSHED: a.push(L, a.p); break;
  }
}

// An element's callback gets the element first; a global one (no element)
// only the arguments.
int protected_call(lua_State* L) {
  auto* c = static_cast<CallCtx*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_pushcfunction(L, on_error);  // 1
  if (c->e) {
    push_element(L, c->e);  // 2
    lua_getfenv(L, 2);
  } else {
    lua_pushnil(L);
    push_registry(L, &global_cbs_key);
  }
  lua_getfield(L, -1, c->name);  // 4
  c->exists = lua_isfunction(L, 4);
  if (!c->exists || c->only_check) return 0;
  int nargs = static_cast<int>(c->args.size());
  luaL_checkstack(L, nargs + 1, "too many callback arguments");
  if (c->e) {
    lua_pushvalue(L, 2);
    ++nargs;
  }
  for (const Arg& a : c->args) push_arg(L, a);
  if (lua_pcall(L, nargs, 1, 1) != 0) {
    report(L);
    return 0;
  }
  if (lua_type(L, -1) == LUA_TNUMBER) c->code = static_cast<int>(lua_tointeger(L, -1));
  if (c->text && lua_isstring(L, -1)) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    c->text->assign(s, len);
    c->got_text = true;
  }
  return 0;
}

void run(CallCtx& c) {
  if (!g_L || (c.e && !alive(c.e))) return;
  if (lua_cpcall(g_L, protected_call, &c) != 0) {
    const char* m = lua_tostring(g_L, -1);
    std::fprintf(stderr, "%s\n", m ? m : "(error calling a callback)");
    lua_pop(g_L, 1);
  }
  if (c.code == CLOSE) exit_loop();
}

// The state is closing: no callback may reach Lua any more, and the
// elements, which only the script could destroy, go with it.
int state_closed(lua_State*) {
  g_L = nullptr;
  destroy_all();
  return 0;
}

// --- Element values ----------------------------------------------------------

// Sets field k of the element at ud to the value at v (absolute indices):
// functions under a callback name are callbacks, strings, numbers, nil and
// elements are attributes, anything else stays a plain Lua field.
void set_field(lua_State* L, int ud, int k, int v) {
  Element* e = check_element(L, ud);
  lua_getfenv(L, ud);
  const int env = lua_gettop(L);
  const int t = lua_type(L, v);
  if (lua_type(L, k) == LUA_TNUMBER) {  // ih[1] is attribute "1"
    lua_pushvalue(L, k);
    lua_tostring(L, -1);
    k = lua_gettop(L);
  }
  if (lua_type(L, k) != LUA_TSTRING) {
    lua_pushvalue(L, k);
    lua_pushvalue(L, v);
    lua_rawset(L, env);
    lua_settop(L, env - 1);
    return;
  }
  size_t len = 0;
  const char* key = lua_tolstring(L, k, &len);
  const char* lower = push_case(L, key, len, ::tolower);
  const int lo = lua_gettop(L);
  const bool callback = is_callback(*e->cls, lower);
  Element* other = t == LUA_TUSERDATA ? to_element(L, v) : nullptr;
  if (t == LUA_TFUNCTION || (callback && t == LUA_TNIL)) {
    lua_pushvalue(L, callback ? lo : k);
    lua_pushvalue(L, v);
    lua_rawset(L, env);
  } else if (t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TNIL || other) {
    // A Lua value kept under the same key would hide the attribute.
    lua_pushvalue(L, k);
    lua_pushnil(L);
    lua_rawset(L, env);
    const char* upper = push_case(L, key, len, ::toupper);
    const char* value = nullptr;
    if (t == LUA_TSTRING || t == LUA_TNUMBER) {
      lua_pushvalue(L, v);
      value = lua_tostring(L, -1);  // numbers as their string form
    } else if (other) {
      value = name_of(*other);
    }
    set_attribute(*e, upper, value);
  } else {
    lua_pushvalue(L, k);
    lua_pushvalue(L, v);
    lua_rawset(L, env);
  }
  lua_settop(L, env - 1);
}

// Pushes attribute `name` of e: a text, or for the *_HANDLE attributes the
// element that their value names, as scripts set them.
void push_attribute(lua_State* L, Element& e, const char* name) {
  const char* value = get_attribute(e, name);
  const size_t n = std::strlen(name);
  Element* named = value && n > 7 && std::strcmp(name + n - 7, "_HANDLE") == 0 ? by_name(value) : nullptr;
  if (named)
    push_element(L, named);
  else if (value)
    lua_pushstring(L, value);
  else
    lua_pushnil(L);
}

int meta_index(lua_State* L) {
  Element* e = check_element(L, 1);
  lua_settop(L, 2);
  lua_getfenv(L, 1);  // 3
  lua_pushvalue(L, 2);
  lua_rawget(L, 3);
  if (!lua_isnil(L, -1)) return 1;
  if (lua_type(L, 2) == LUA_TNUMBER) lua_tostring(L, 2);  // ih[1] is attribute "1"
  if (lua_type(L, 2) != LUA_TSTRING) return 1;
  lua_pop(L, 1);
  size_t len = 0;
  const char* key = lua_tolstring(L, 2, &len);
  const char* lower = push_case(L, key, len, ::tolower);
  if (is_callback(*e->cls, lower)) {
    lua_rawget(L, 3);
    return 1;
  }
  if (e->cls->methods)
    for (const luaL_Reg* r = e->cls->methods; r->name; ++r)
      if (std::strcmp(r->name, key) == 0) {
        lua_pushcfunction(L, r->func);
        return 1;
      }
  push_registry(L, &methods_key);
  lua_getfield(L, -1, key);
  if (!lua_isnil(L, -1)) return 1;
  push_attribute(L, *e, push_case(L, key, len, ::toupper));
  return 1;
}

int meta_newindex(lua_State* L) {
  check_element(L, 1);
  set_field(L, 1, 2, 3);
  return 0;
}

int meta_tostring(lua_State* L) {
  auto* p = static_cast<Element**>(luaL_checkudata(L, 1, HANDLE));
  if (*p)
    lua_pushfstring(L, "iup.%s: %p", (*p)->cls->name, static_cast<void*>(*p));
  else
    lua_pushliteral(L, "iup element (destroyed)");
  return 1;
}

// iup.<class>{...}: children in the array part, fields in the hash part.
int construct(lua_State* L) {
  const auto* cls = static_cast<const ClassDef*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  if (!find_class(cls->name)) return luaL_error(L, "iup.%s: the control is not open", cls->name);
  const int n = static_cast<int>(lua_objlen(L, 1));
  // The array part of a control that takes no children holds its numbered
  // attributes (a list's items "1", "2", ...), which are never elements,
  // or values of its ClassDef::array_attribute (a normalizer's controls).
  const bool numbered = cls->children == Children::NONE;
  if (cls->children == Children::ONE && n > 1)
    return luaL_error(L, "iup.%s: too many children", cls->name);
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 1, i);
    Element* c = to_element(L, -1);
    if (numbered) {
      if (c && !cls->array_attribute) return luaL_error(L, "iup.%s: too many children", cls->name);
      lua_pop(L, 1);
      continue;
    }
    if (!c) return luaL_error(L, "iup.%s: child %d is not an element", cls->name, i);
    if (c->parent || c->cls->is_dialog)
      return luaL_error(L, "iup.%s: child %d cannot be appended", cls->name, i);
    lua_pop(L, 1);
  }
  Element* e = create(*cls);
  push_element(L, e);  // 2
  for (int i = 1; i <= n; ++i) {
    if (numbered) {
      if (cls->array_attribute)
        lua_pushstring(L, cls->array_attribute);
      else
        lua_pushfstring(L, "%d", i);
      lua_rawgeti(L, 1, i);
      set_field(L, 2, lua_gettop(L) - 1, lua_gettop(L));
      lua_pop(L, 2);
      continue;
    }
    lua_rawgeti(L, 1, i);
    if (!append(*e, *to_element(L, -1)))
      return luaL_error(L, "iup.%s: child %d cannot be appended", cls->name, i);
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    if (lua_type(L, -2) == LUA_TSTRING) set_field(L, 2, lua_gettop(L) - 1, lua_gettop(L));
    lua_pop(L, 1);
  }
  lua_settop(L, 2);
  return 1;
}

// --- Functions of iup and methods of every element -------------------------

int push_result(lua_State* L, int r) {
  lua_pushinteger(L, r);
  return 1;
}

int position_arg(lua_State* L, int idx) {
  return static_cast<int>(luaL_optinteger(L, idx, CURRENT));
}

int l_show(lua_State* L) { return push_result(L, show_xy(*check_element(L, 1), CURRENT, CURRENT)); }

int l_showxy(lua_State* L) {
  Element* e = check_element(L, 1);
  const int x = position_arg(L, 2), y = position_arg(L, 3);
  return push_result(L, show_xy(*e, x, y));
}

int l_popup(lua_State* L) {
  Element* e = check_element(L, 1);
  const int x = position_arg(L, 2), y = position_arg(L, 3);
  return push_result(L, popup(*e, x, y));
}

int l_hide(lua_State* L) {
  Element* e = check_element(L, 1);
  if (e->cls->is_dialog) hide(*e);
  return push_result(L, NOERROR);
}

int l_destroy(lua_State* L) {
  destroy(*check_element(L, 1));
  return 0;
}

int l_map(lua_State* L) {
  Element* e = check_element(L, 1);
  Element* d = dialog_of(*e);
  if (!e->cls->is_dialog && (!d || !d->is_mapped)) return push_result(L, ERROR);
  map(*e);
  return push_result(L, NOERROR);
}

int l_append(lua_State* L) {
  Element* parent = check_element(L, 1);
  Element* child = check_element(L, 2);
  if (append(*parent, *child))
    push_element(L, parent);
  else
    lua_pushnil(L);
  return 1;
}

int l_detach(lua_State* L) {
  detach(*check_element(L, 1));
  return 0;
}

// iup.Insert(parent, ref_child, child): before ref_child, first when nil.
int l_insert(lua_State* L) {
  Element* parent = check_element(L, 1);
  Element* ref = lua_isnoneornil(L, 2) ? nullptr : check_element(L, 2);
  Element* child = check_element(L, 3);
  if (insert(*parent, ref, *child))
    push_element(L, parent);
  else
    lua_pushnil(L);
  return 1;
}

// iup.Reparent(child, new_parent, ref_child): moves child before ref_child,
// or to the end when nil.
int l_reparent(lua_State* L) {
  Element* child = check_element(L, 1);
  Element* parent = check_element(L, 2);
  Element* ref = lua_isnoneornil(L, 3) ? nullptr : check_element(L, 3);
  bool inside = false;  // the new parent would be the child or inside it
  for (Element* p = parent; p; p = p->parent) inside = inside || p == child;
  if (inside || child->cls->is_dialog || (ref && ref->parent != parent) || ref == child)
    return push_result(L, ERROR);
  Element* old = child->parent;
  size_t pos = 0;
  if (old) pos = static_cast<size_t>(std::find(old->children.begin(), old->children.end(), child) -
                                     old->children.begin());
  detach(*child);
  if (insert(*parent, ref, *child, ref == nullptr)) return push_result(L, NOERROR);
  // The new parent takes no more children: the child goes back.
  if (old) {
    Element* next = pos < old->children.size() ? old->children[pos] : nullptr;
    insert(*old, next, *child, next == nullptr);
  }
  return push_result(L, ERROR);
}

int l_getparent(lua_State* L) {
  push_element(L, check_element(L, 1)->parent);
  return 1;
}

int l_getdialog(lua_State* L) {
  push_element(L, dialog_of(*check_element(L, 1)));
  return 1;
}

int l_getchild(lua_State* L) {
  Element* e = check_element(L, 1);
  const lua_Integer pos = luaL_checkinteger(L, 2);
  push_element(L, pos >= 0 && pos < static_cast<lua_Integer>(e->children.size())
                      ? e->children[static_cast<size_t>(pos)]
                      : nullptr);
  return 1;
}

// The child of e after `child`, the first when child is null; null after
// the last or when child is not e's.
Element* next_child(Element& e, Element* child) {
  const auto& v = e.children;
  auto it = child ? std::find(v.begin(), v.end(), child) : v.begin();
  if (child && it != v.end()) ++it;
  return it == v.end() ? nullptr : *it;
}

// iup.GetNextChild(ih, child): the child after `child`, the first when nil.
int l_getnextchild(lua_State* L) {
  Element* e = check_element(L, 1);
  Element* child = lua_isnoneornil(L, 2) ? nullptr : check_element(L, 2);
  push_element(L, next_child(*e, child));
  return 1;
}

int l_getbrother(lua_State* L) {
  Element* e = check_element(L, 1);
  push_element(L, e->parent ? next_child(*e->parent, e) : nullptr);
  return 1;
}

int l_getchildcount(lua_State* L) {
  return push_result(L, static_cast<int>(check_element(L, 1)->children.size()));
}

int l_getclassname(lua_State* L) {
  lua_pushstring(L, check_element(L, 1)->cls->name);
  return 1;
}

// The value argument of SetAttribute/SetGlobal as the toolkit's text.
const char* value_arg(lua_State* L, int idx) {
  if (Element* other = to_element(L, idx)) return name_of(*other);
  return luaL_optstring(L, idx, nullptr);
}

int l_setattribute(lua_State* L) {
  Element* e = check_element(L, 1);
  size_t len = 0;
  const char* name = luaL_checklstring(L, 2, &len);
  const char* value = value_arg(L, 3);
  set_attribute(*e, push_case(L, name, len, ::toupper), value);
  return 0;
}

int l_getattribute(lua_State* L) {
  Element* e = check_element(L, 1);
  size_t len = 0;
  const char* name = luaL_checklstring(L, 2, &len);
  push_attribute(L, *e, push_case(L, name, len, ::toupper));
  return 1;
}

int l_setglobal(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  set_global(name, value_arg(L, 2));
  return 0;
}

int l_getglobal(lua_State* L) {
  const char* v = get_global(luaL_checkstring(L, 1));
  if (v)
    lua_pushstring(L, v);
  else
    lua_pushnil(L);
  return 1;
}

int l_sethandle(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  Element* e = lua_isnoneornil(L, 2) ? nullptr : check_element(L, 2);
  push_element(L, set_name(name, e));
  return 1;
}

// The name the binding uses when an element is given as an attribute value.
int l_sethandlename(lua_State* L) {
  lua_pushstring(L, name_of(*check_element(L, 1)));
  return 1;
}

int l_gethandle(lua_State* L) {
  push_element(L, by_name(luaL_checkstring(L, 1)));
  return 1;
}

int l_getname(lua_State* L) {
  const char* n = handle_name(*check_element(L, 1));
  if (n)
    lua_pushstring(L, n);
  else
    lua_pushnil(L);
  return 1;
}

// iup.SetGlobalCallback(name, f) and iup.SetIdle(f) (IDLE_ACTION), with the
// function at index fn; nil removes the callback. Both return the function
// that was set before.
int set_global_callback(lua_State* L, const char* name, int fn) {
  if (!lua_isnoneornil(L, fn)) luaL_checktype(L, fn, LUA_TFUNCTION);
  push_registry(L, &global_cbs_key);
  const int reg = lua_gettop(L);
  lua_getfield(L, reg, name);  // the old one, returned
  if (lua_isnone(L, fn))
    lua_pushnil(L);
  else
    lua_pushvalue(L, fn);
  const bool set = !lua_isnil(L, -1);
  lua_setfield(L, reg, name);
  global_callback_changed(name, set);
  return 1;
}

int l_setglobalcallback(lua_State* L) {
  size_t len = 0;
  const char* name = luaL_checklstring(L, 1, &len);
  lua_settop(L, 2);
  return set_global_callback(L, push_case(L, name, len, ::toupper), 2);
}

int l_setidle(lua_State* L) { return set_global_callback(L, "IDLE_ACTION", 1); }

// What this layer says of itself: the API level it follows, its own date.
const char* const VERSION = "3.0";
const char* const VERSION_FULL = "3.0.0";
const int VERSION_NUMBER = 300000;

int l_version(lua_State* L) {
  lua_pushstring(L, VERSION_FULL);
  return 1;
}

int l_versionnumber(lua_State* L) { return push_result(L, VERSION_NUMBER); }

int l_refresh(lua_State* L) {
  refresh(*check_element(L, 1));
  return 0;
}

int l_update(lua_State* L) {
  update_widgets(*check_element(L, 1));
  return 0;
}

int l_mainloop(lua_State* L) { return push_result(L, main_loop()); }
int l_loopstep(lua_State* L) { return push_result(L, loop_step(false)); }
int l_loopstepwait(lua_State* L) { return push_result(L, loop_step(true)); }
int l_mainlooplevel(lua_State* L) { return push_result(L, loop_level()); }

int l_exitloop(lua_State*) {
  exit_loop();
  return 0;
}

// Closes only a toolkit that the binding opened itself.
int l_close(lua_State*) {
  if (std::strcmp(g_open_call, "INTERNAL") == 0) close_toolkit();
  return 0;
}

const luaL_Reg element_methods[] = {
    {"show", l_show},   {"showxy", l_showxy},   {"popup", l_popup},
    {"hide", l_hide},   {"destroy", l_destroy}, {"map", l_map},
    {nullptr, nullptr},
};

const luaL_Reg iup_functions[] = {
    {"Show", l_show},
    {"ShowXY", l_showxy},
    {"Popup", l_popup},
    {"Hide", l_hide},
    {"Destroy", l_destroy},
    {"Map", l_map},
    {"Append", l_append},
    {"Detach", l_detach},
    {"Insert", l_insert},
    {"Reparent", l_reparent},
    {"GetNextChild", l_getnextchild},
    {"GetBrother", l_getbrother},
    {"GetParent", l_getparent},
    {"GetDialog", l_getdialog},
    {"GetChild", l_getchild},
    {"GetChildCount", l_getchildcount},
    {"GetClassName", l_getclassname},
    {"SetAttribute", l_setattribute},
    {"StoreAttribute", l_setattribute},
    {"GetAttribute", l_getattribute},
    {"SetGlobal", l_setglobal},
    {"StoreGlobal", l_setglobal},
    {"GetGlobal", l_getglobal},
    {"SetHandle", l_sethandle},
    {"GetHandle", l_gethandle},
    {"GetName", l_getname},
    {"SetHandleName", l_sethandlename},
    {"SetGlobalCallback", l_setglobalcallback},
    {"SetIdle", l_setidle},
    {"Version", l_version},
    {"VersionNumber", l_versionnumber},
    {"Refresh", l_refresh},
    {"Update", l_update},
    {"MainLoop", l_mainloop},
    {"LoopStep", l_loopstep},
    {"LoopStepWait", l_loopstepwait},
    {"MainLoopLevel", l_mainlooplevel},
    {"ExitLoop", l_exitloop},
    {"Close", l_close},
    {"_ERRORMESSAGE", default_error_message},
    {nullptr, nullptr},
};

const struct {
  const char* name;
  int value;
} constants[] = {
    {"DEFAULT", DEFAULT},   {"CLOSE", CLOSE},       {"IGNORE", IGNORE},
    {"CONTINUE", CONTINUE}, {"NOERROR", NOERROR},   {"ERROR", ERROR},
    {"OPENED", OPENED},     {"INVALID", -1},        {"CENTER", CENTER},
    {"LEFT", LEFT},         {"RIGHT", RIGHT},       {"MOUSEPOS", MOUSEPOS},
    {"CURRENT", CURRENT},   {"CENTERPARENT", CENTERPARENT},
    {"TOP", TOP},           {"BOTTOM", BOTTOM},     {"ANYWHERE", CURRENT},
    {"SHOW", SHOW},         {"RESTORE", RESTORE},   {"MINIMIZE", MINIMIZE},
    {"MAXIMIZE", MAXIMIZE}, {"HIDE", HIDE},
    // Mouse buttons (the button argument of mouse callbacks) and the
    // colorbar's selection types.
    {"BUTTON1", '1'},       {"BUTTON2", '2'},       {"BUTTON3", '3'},
    {"BUTTON4", '4'},       {"BUTTON5", '5'},
    {"PRIMARY", -1},        {"SECONDARY", -2},
    // What a canvas's scroll_cb reports.
    {"SBUP", 0},            {"SBDN", 1},            {"SBPGUP", 2},
    {"SBPGDN", 3},          {"SBPOSV", 4},          {"SBDRAGV", 5},
    {"SBLEFT", 6},          {"SBRIGHT", 7},         {"SBPGLEFT", 8},
    {"SBPGRIGHT", 9},       {"SBPOSH", 10},         {"SBDRAGH", 11},
    // The param callback's indices (and their older names).
    {"GETPARAM_BUTTON1", GETPARAM_BUTTON1}, {"GETPARAM_INIT", GETPARAM_INIT},
    {"GETPARAM_BUTTON2", GETPARAM_BUTTON2}, {"GETPARAM_BUTTON3", GETPARAM_BUTTON3},
    {"GETPARAM_CLOSE", GETPARAM_CLOSE},     {"GETPARAM_MAP", GETPARAM_MAP},
    {"GETPARAM_OK", GETPARAM_BUTTON1},      {"GETPARAM_CANCEL", GETPARAM_BUTTON2},
    {"GETPARAM_HELP", GETPARAM_BUTTON3},
};

// Adds the modules' constructors and functions to the table at the top.
void add_modules(lua_State* L, std::span<const Module* const> modules) {
  for (const Module* m : modules) {
    if (m->cls) {
      lua_pushlightuserdata(L, const_cast<ClassDef*>(m->cls));
      lua_pushcclosure(L, construct, 1);
      lua_setfield(L, -2, m->cls->name);
    }
    if (m->functions) luaL_register(L, nullptr, m->functions);
  }
}

}  // namespace

// --- Shared with the controls ------------------------------------------------

void push_element(lua_State* L, Element* e) {
  if (!e) {
    lua_pushnil(L);
    return;
  }
  push_registry(L, &handles_key);
  lua_pushlightuserdata(L, e);
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  auto* p = static_cast<Element**>(lua_newuserdata(L, sizeof(Element*)));
  *p = e;
  luaL_getmetatable(L, HANDLE);
  lua_setmetatable(L, -2);
  lua_newtable(L);
  lua_setfenv(L, -2);
  lua_pushlightuserdata(L, e);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

Element* to_element(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (!p || !lua_getmetatable(L, idx)) return nullptr;
  luaL_getmetatable(L, HANDLE);
  const bool ours = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return ours ? *static_cast<Element**>(p) : nullptr;
}

Element* check_element(lua_State* L, int idx) {
  auto* p = static_cast<Element**>(luaL_checkudata(L, idx, HANDLE));
  if (!*p) luaL_argerror(L, idx, "the element was destroyed");
  return *p;
}

void set_native_callback(Element& e, const char* name, lua_CFunction f, void* data) {
  lua_State* L = g_L;
  if (!L) return;
  push_element(L, &e);
  lua_getfenv(L, -1);
  lua_pushlightuserdata(L, data);
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, name);
  lua_pop(L, 2);
}

void open_binding(lua_State* L, const char* open_call) {
  g_L = L;
  g_open_call = open_call;

  luaL_newmetatable(L, HANDLE);
  lua_pushcfunction(L, meta_index);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, meta_newindex);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, meta_tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pop(L, 1);

  lua_pushlightuserdata(L, &handles_key);
  lua_newtable(L);
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_pushlightuserdata(L, &methods_key);
  lua_newtable(L);
  luaL_register(L, nullptr, element_methods);
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_pushlightuserdata(L, &global_cbs_key);
  lua_newtable(L);
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_pushlightuserdata(L, &debug_tb_key);
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1))
    lua_getfield(L, -1, "traceback");
  else
    lua_pushnil(L);
  lua_remove(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);

  lua_newuserdata(L, 1);
  lua_newtable(L);
  lua_pushcfunction(L, state_closed);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  luaL_ref(L, LUA_REGISTRYINDEX);

  lua_newtable(L);
  luaL_register(L, nullptr, iup_functions);
  for (const auto& c : constants) {
    lua_pushinteger(L, c.value);
    lua_setfield(L, -2, c.name);
  }
  lua_pushstring(L, open_call);
  lua_setfield(L, -2, "_IUPOPEN_CALL");
  const std::pair<const char*, const char*> about[] = {
      {"_NAME", "Toolkit layer over GTK 3"},
      {"_DESCRIPTION", "The user-interface toolkit's Lua API over GTK 3, as Quenby and Ostrel run it"},
      {"_COPYRIGHT", "Copyright (C) 2026 the authors of Quenby and Ostrel"},
      {"_VERSION", VERSION},
      {"_VERSION_DATE", "2026/12/16"},
  };
  for (const auto& [key, value] : about) {
    lua_pushstring(L, value);
    lua_setfield(L, -2, key);
  }
  lua_pushinteger(L, VERSION_NUMBER);
  lua_setfield(L, -2, "_VERSION_NUMBER");
  add_modules(L, core_modules());
  open_keys(L);

  lua_pushlightuserdata(L, &iup_key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_setglobal(L, "iup");
}

void push_iup(lua_State* L) { push_registry(L, &iup_key); }

const char* toolkit_version() { return VERSION; }

void open_additional_binding(lua_State* L) {
  push_registry(L, &iup_key);
  add_modules(L, additional_modules());
  // The mask patterns come with the mask functions.
  const std::pair<const char*, const char*> patterns[] = {
      {"MASK_INT", MASK_INT},     {"MASK_UINT", MASK_UINT},     {"MASK_FLOAT", MASK_FLOAT},
      {"MASK_UFLOAT", MASK_UFLOAT}, {"MASK_EFLOAT", MASK_EFLOAT},
  };
  for (const auto& [name, value] : patterns) {
    lua_pushstring(L, value);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 1);
}

// --- Callbacks (callback.h) ----------------------------------------------------

int call(Element& e, const char* name, std::initializer_list<Arg> args) {
  CallCtx c{.e = &e, .name = name, .args = args};
  run(c);
  return c.code;
}

std::optional<std::string> call_text(Element& e, const char* name,
                                     std::initializer_list<Arg> args) {
  std::string text;
  CallCtx c{.e = &e, .name = name, .args = args, .text = &text};
  run(c);
  if (!c.got_text) return std::nullopt;
  return text;
}

int call_global(const char* name, std::initializer_list<Arg> args) {
  CallCtx c{.e = nullptr, .name = name, .args = args};
  run(c);
  return c.code;
}

void remove_global_callback(const char* name) {
  if (!g_L) return;
  push_registry(g_L, &global_cbs_key);
  lua_pushnil(g_L);
  lua_setfield(g_L, -2, name);
  lua_pop(g_L, 1);
}

bool has_callback(Element& e, const char* name) {
  CallCtx c{.e = &e, .name = name, .only_check = true};
  run(c);
  return c.exists;
}

void unref(int ref) {
  if (g_L) luaL_unref(g_L, LUA_REGISTRYINDEX, ref);
}

void forget(Element& e) {
  if (!g_L) return;
  lua_State* L = g_L;
  push_registry(L, &handles_key);
  lua_pushlightuserdata(L, &e);
  lua_rawget(L, -2);
  if (auto* p = static_cast<Element**>(lua_touserdata(L, -1))) *p = nullptr;
  lua_pop(L, 1);
  lua_pushlightuserdata(L, &e);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace tk
