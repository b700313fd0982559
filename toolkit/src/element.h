// The element core: classes, elements, attributes and the element tree.
// Everything here is plain C++ and GTK; the Lua side lives in binding.cpp.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct luaL_Reg;

namespace tk {

// Callback return codes and results of the toolkit functions, with the
// toolkit's documented values.
enum : int {
  IGNORE = -1,
  DEFAULT = -2,
  CLOSE = -3,
  CONTINUE = -4,
  NOERROR = 0,
  ERROR = 1,
  OPENED = -1,
};

// Dialog positions for show/popup.
enum : int {
  CENTER = 0xFFFF,
  LEFT = 0xFFFE,
  RIGHT = 0xFFFD,
  MOUSEPOS = 0xFFFC,
  CURRENT = 0xFFFB,
  CENTERPARENT = 0xFFFA,
  TOP = LEFT,
  BOTTOM = RIGHT,
};

struct Element;

// An attribute's set handler. `value` is null when the attribute is reset.
// Returns true when the value is also to be kept in the element's table
// (so that a later get without a get handler, or a later map, sees it).
using SetFn = bool (*)(Element& e, const char* value);
// An attribute's get handler: a value, or null to fall back to the stored
// one. Returned text must outlive the call; use tk::ret().
using GetFn = const char* (*)(Element& e);

enum AttrFlags : unsigned {
  ATTR_DEFAULT = 0,
  ATTR_INHERIT = 1,     // children without their own value see the parent's
  ATTR_NOT_MAPPED = 2,  // handlers run on unmapped elements too
  ATTR_READONLY = 4,
  ATTR_WRITEONLY = 8,
};

struct AttrDef {
  const char* name;              // upper case, as the toolkit spells it
  const char* default_value;     // returned when nothing is set; may be null
  SetFn set;                     // may be null: the value is only stored
  GetFn get;                     // may be null: the stored value is returned
  unsigned flags;
};

enum class Children { NONE, ONE, MANY };

// Layout hooks of containers (see layout.cpp). Sizes are in pixels.
struct LayoutHooks {
  // Natural size of the element's content from its children's natural sizes.
  void (*natural)(Element& e, int& w, int& h) = nullptr;
  // Given the element's current size and position, places each child with
  // tk::place_child (positions are relative to the dialog's client).
  void (*arrange)(Element& e) = nullptr;
};

struct ClassDef {
  const char* name = nullptr;  // class name and Lua constructor: iup.<name>
  Children children = Children::NONE;
  // Creates e.widget (a dialog creates its window, a control its widget).
  // Elements without a widget (boxes, timers) leave it null.
  void (*map)(Element& e) = nullptr;
  // Frees what map made besides the widget; and per-class cleanup on destroy.
  void (*unmap)(Element& e) = nullptr;
  std::span<const AttrDef> attributes = {};
  std::span<const char* const> callbacks = {};  // lower case
  LayoutHooks layout = {};                      // for containers without a widget
  const luaL_Reg* methods = nullptr;            // extra Lua methods (ih:name()), or null
  bool is_dialog = false;
};

// What one file of controls/ gives: a class, Lua functions of iup, or both.
struct Module {
  const ClassDef* cls;
  const luaL_Reg* functions;  // null-terminated, or null
};

// Per-class data of an element (a timer's source id, a matrix's cells...).
struct State {
  virtual ~State() = default;
};

struct Element {
  const ClassDef* cls = nullptr;
  Element* parent = nullptr;
  std::vector<Element*> children = {};
  std::unordered_map<std::string, std::string> attrs = {};  // upper-case names
  std::unique_ptr<State> state = {};

  GtkWidget* widget = nullptr;  // the widget the native parent holds
  GtkWidget* client = nullptr;  // where children's widgets go (dialogs)
  bool is_mapped = false;       // elements without a widget map with their dialog

  // Layout, in pixels. user_*: asked for by SIZE/RASTERSIZE (0 = natural);
  // nat_*: natural size; cur_*/x/y: last arranged, relative to the client.
  int user_w = 0, user_h = 0;
  int nat_w = 0, nat_h = 0;
  bool expand_h = false, expand_v = false;  // after combining with children
  int cur_w = 0, cur_h = 0, x = 0, y = 0;

  // Dialogs only.
  bool shown = false;
  bool ever_shown = false;
  bool in_popup = false;

  template <class T>
  T& data() { return static_cast<T&>(*state); }
};

// --- Classes -----------------------------------------------------------
const ClassDef* find_class(const char* name);
// The modules of controls/list.h: the core ones, opened with the toolkit,
// and the additional controls, opened by IupControlsOpen.
std::span<const Module* const> core_modules();
std::span<const Module* const> additional_modules();
void register_additional();

// --- Elements ----------------------------------------------------------
Element* create(const ClassDef& cls);
// Destroys e and its children: widgets, names, Lua references.
void destroy(Element& e);
bool alive(const Element* e);
void destroy_all();
// Appends child to parent; false when the class takes no (more) children
// or the child already has a parent.
bool append(Element& parent, Element& child);
void detach(Element& child);
Element* dialog_of(Element& e);
// Creates the widgets of e and its children (e's dialog must be mapped first
// for a control; map(dialog) maps the whole tree).
void map(Element& e);

// --- Attributes --------------------------------------------------------
void set_attribute(Element& e, const char* name, const char* value);
// The value: class handler, stored value, inherited value or default.
const char* get_attribute(Element& e, const char* name);
const AttrDef* find_attribute(const ClassDef& cls, const char* name);
bool is_callback(const ClassDef& cls, const char* lower_name);
// Stored value only (no handler, no default); for handlers themselves.
const char* stored(const Element& e, const char* name);
// Stored on e or inherited from its parents.
const char* inherited(const Element& e, const char* name);

// Global attributes (iup.SetGlobal / iup.GetGlobal).
void set_global(const char* name, const char* value);
const char* get_global(const char* name);

// Names (iup.SetHandle / iup.GetHandle).
void set_name(const char* name, Element* e);
Element* by_name(const char* name);
// The element's name, giving it one when it has none.
const char* name_of(Element& e);

// A text that a get handler returns (kept until a few more calls).
const char* ret(std::string s);
const char* ret_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Values.
bool is_yes(const char* v);
// Parses "WxH" with either part optional ("40x", "x20"); missing parts are 0.
bool parse_size(const char* v, int& w, int& h);

// --- Layout (layout.cpp) -------------------------------------------------
// The dialog's average character size, in pixels (SIZE's units are 1/4 and
// 1/8 of it).
void char_size(Element& e, int& cw, int& ch);
// Asks GTK to lay out e's dialog again (sizes or structure changed).
void relayout(Element& e);
// A widget that lays out the children of `owner` as the toolkit does.
GtkWidget* new_client(Element& owner);
void place_child(Element& child, int x, int y, int w, int h);
void compute_natural(Element& e);
// The parsed EXPAND of e itself (before combining with children).
void expand_flags(Element& e, bool& h, bool& v);

// --- Dialogs and the loop (loop.cpp) --------------------------------------
int show_xy(Element& dlg, int x, int y);
int popup(Element& dlg, int x, int y);
void hide(Element& dlg);
int main_loop();
int loop_step(bool wait);
void exit_loop();
int loop_level();

// A modal message box with an OK button (controls/message.cpp); `detail`,
// when given, is shown below the text.
void message_box(const char* title, const char* text, const char* detail, GtkMessageType type);

// Closes a toolkit that the binding opened itself (entry.cpp).
void close_toolkit();

}  // namespace tk
