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
  INVALID = -1,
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

// The states that a dialog's show_cb receives.
enum : int { SHOW = 0, RESTORE = 1, MINIMIZE = 2, MAXIMIZE = 3, HIDE = 4 };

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
  // With Children::MANY: at most this many children (0: no limit), those
  // that `create` appends included.
  size_t max_children = 0;
  // Runs when an element of the class is created: containers whose bar or
  // buttons are children of their own (sbox, split, spinbox) append them.
  void (*create)(Element& e) = nullptr;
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
  // A menu maps by itself, as a dialog's menu bar, not with a parent.
  bool is_menu = false;
  // Predefined dialogs (file, message) run their own modal loop for popup
  // instead of showing a window of the element.
  int (*popup)(Element& dlg, int x, int y) = nullptr;
  // Dialogs: a key press that no k_any/K_* callback ignored (keys.h), for
  // DEFAULTENTER and DEFAULTESC; `focus` is the focused element (or the
  // dialog). True when it took the key, so that the widget does not get it.
  bool (*key)(Element& dlg, Element& focus, int code) = nullptr;
  // Attributes whose names carry numbers ("1:2", "WIDTH3", "BGCOLOR*:2"),
  // for names that `attributes` does not list; they run mapped or not.
  // set_numbered returns true when the value is also to be kept in the
  // element (as SetFn does; names that are not the class's are kept);
  // get_numbered returns null to fall back to the stored value.
  bool (*set_numbered)(Element& e, const char* name, const char* value) = nullptr;
  const char* (*get_numbered)(Element& e, const char* name) = nullptr;
  // Containers whose widget gives each child a place of its own (the pages
  // of tabs): the widget that holds the widgets of `child` and its children.
  GtkWidget* (*client_of)(Element& e, Element& child) = nullptr;
  // After a child was appended (and mapped, when e is) or detached.
  void (*children_changed)(Element& e) = nullptr;
  // A class without children whose Lua constructor's array part is values
  // of this attribute, elements among them (a normalizer's ADDCONTROL).
  const char* array_attribute = nullptr;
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
  // The same, made on first use.
  template <class T>
  T& state_as() {
    if (!state) state = std::make_unique<T>();
    return data<T>();
  }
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
// Inserts child before ref (at the start when ref is null, at the end when
// at_end); false as for append, or when ref is not a child of parent.
bool insert(Element& parent, Element* ref, Element& child, bool at_end = false);
void detach(Element& child);
Element* dialog_of(Element& e);
// The widget that holds e's widget: the client of its nearest parent that
// has one (or the page that ClassDef::client_of gives); null when none.
GtkWidget* native_container(Element& e);
// The element whose widget is w or holds it (a control's inner widgets,
// such as a cell editor, belong to the control); null for other widgets.
Element* element_of(GtkWidget* w);
// Creates the widgets of e and its children (e's dialog must be mapped first
// for a control; map(dialog) maps the whole tree).
void map(Element& e);
// Destroys the widgets of e and its children; e keeps its attributes and
// can be mapped again (a dialog's menu bar when MENU changes).
void unmap(Element& e);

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
// Keeps e's own value of `name` at once (null erases it), for a set handler
// that acts on the new value before set_attribute would keep it.
void keep(Element& e, const char* name, const char* value);
// The set handler of creation-only attributes: kept until e maps, then
// ignored.
bool set_creation_only(Element& e, const char* v);

// Global attributes (iup.SetGlobal / iup.GetGlobal).
void set_global(const char* name, const char* value);
const char* get_global(const char* name);
// The value of global `name` given the one stored under it: the system
// answers some (SCREENSIZE, ...) itself (controls/system.cpp).
const char* system_global(const char* name, const char* stored);

// Names (iup.SetHandle / iup.GetHandle). An element may have several; a
// null e removes the name. Returns the element that had the name before.
Element* set_name(const char* name, Element* e);
Element* by_name(const char* name);
// The name given last, or null.
const char* handle_name(const Element& e);
// The element's name, giving it one when it has none.
const char* name_of(Element& e);

// A text that a get handler returns (kept until a few more calls).
const char* ret(std::string s);
const char* ret_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Values.
bool is_yes(const char* v);
// Parses "WxH" with either part optional ("40x", "x20", "40" for a width
// alone); missing parts are 0.
bool parse_size(const char* v, int& w, int& h);

// --- Common attributes (common.cpp) --------------------------------------
// A colour as the toolkit writes it: "R G B" or "R G B A" (0 to 255), or
// "#RRGGBB". False when v is null or not a colour.
bool parse_color(const char* v, GdkRGBA& c);
// A FONT value ("Times, Bold Italic 12", a Pango description, an old name
// such as "HELVETICA_BOLD_12"; a negative size is in pixels). Never null;
// free it with pango_font_description_free. Underline and Strikeout, which
// Pango descriptions lack, are reported through the flags when given.
PangoFontDescription* parse_font(const char* font, bool* underline = nullptr,
                                 bool* strikeout = nullptr);
// A font in the toolkit's FONT form ("Family, Bold Italic 12"; a size in
// pixels is negative).
std::string font_name(const PangoFontDescription* d);
// FONT when no element sets one: DEFAULTFONT, or the desktop's font.
const char* default_font();
// False when e or a parent below its dialog has VISIBLE=NO.
bool visible_in_tree(const Element& e);
// Shows or hides e's widget as VISIBLE says. A hidden control stays shown
// to GTK, so that it keeps its natural size and place in the layout, but is
// not mapped: not drawn, not clickable, not focusable.
void show_in_tree(Element& e);
// Gives e's widgets the colours and font that e has or inherits.
void apply_common_style(Element& e);
// PADDING of the controls that have one (buttons, labels, toggles): the
// set handler they declare.
bool set_padding(Element& e, const char* v);

// --- Layout (layout.cpp) -------------------------------------------------
// The average character size, in pixels, of e's FONT (SIZE's units are 1/4
// and 1/8 of it), or of a FONT value (null for the default).
void char_size(Element& e, int& cw, int& ch);
void char_size_of(const char* font, int& cw, int& ch);
// Asks GTK to lay out e's dialog again (sizes or structure changed).
void relayout(Element& e);
// The same, and places the controls at once in the dialog's current size,
// so that positions and sizes read back right away (iup.Refresh).
void refresh(Element& e);
// The set handler of attributes that change only the layout (EXPAND, a
// box's GAP...): the value is kept and e's dialog laid out again.
bool set_relayout(Element& e, const char* v);
// Redraws the widgets of e and its children (iup.Update).
void update_widgets(Element& e);
// A widget that lays out the children of `owner` as the toolkit does, or
// only the child `only` (one page of tabs).
GtkWidget* new_client(Element& owner, Element* only = nullptr);
void place_child(Element& child, int x, int y, int w, int h);
// For containers without a widget that pile their children up in one place
// (zbox, radio): the natural size of the largest child, and each child
// placed in e's area, filling it where it expands and aligned by `h` and
// `v` elsewhere (0 at the start, 1 centred, 2 at the end).
void stack_natural(Element& e, int& w, int& h);
void stack_arrange(Element& e, int h, int v);
// Normalizations that waited for their controls to map (controls/normalizer.cpp).
void normalize_pending();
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
