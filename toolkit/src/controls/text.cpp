// text and multiline: an editable text of one line (a GtkEntry) or of many
// (a GtkTextView in a scrolled window; text with MULTILINE=YES at creation).
// Every edit of the user passes the mask, NC and `action` before it reaches
// the text, and each of them can refuse it; valuechanged_cb follows an edit
// that was made. Changes made through attributes are never checked.
#include "text.h"

#include "binding.h"
#include "callback.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Text : tk::State {
  GtkWidget* entry = nullptr;       // one line
  GtkWidget* view = nullptr;        // many lines
  GtkTextBuffer* buffer = nullptr;  // the view's
  std::unique_ptr<tk::Mask> mask;
  int quiet = 0;            // the toolkit itself is changing the text
  bool spinning = false;    // the user is at the spin's buttons, keys or wheel
  long caret = -1;          // the caret position caret_cb reported last
  bool replacing = false;   // inserting the character `action` answered
  unsigned value_sets = 0;  // a callback that set VALUE took over the edit
};

Text& text(tk::Element& e) {
  if (!e.state) e.state = std::make_unique<Text>();
  return e.data<Text>();
}

bool multiline(const tk::Element& e) {
  return std::strcmp(e.cls->name, "multiline") == 0 || tk::is_yes(tk::stored(e, "MULTILINE"));
}

std::string current(const Text& t) {
  if (t.entry) return gtk_entry_get_text(GTK_ENTRY(t.entry));
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(t.buffer, &a, &b);
  gchar* s = gtk_text_buffer_get_text(t.buffer, &a, &b, TRUE);
  std::string r(s);
  g_free(s);
  return r;
}

// `s` with the characters [from, to) replaced by `ins` (offsets in characters).
std::string edited(const std::string& s, long from, long to, const std::string& ins) {
  const char* b = s.c_str();
  const size_t i = g_utf8_offset_to_pointer(b, from) - b;
  const size_t j = g_utf8_offset_to_pointer(b, to) - b;
  return s.substr(0, i) + ins + s.substr(j);
}

// The character typed, when the insertion is one character; 0 for a paste.
gunichar typed(const std::string& ins) {
  return g_utf8_strlen(ins.c_str(), -1) == 1 ? g_utf8_get_char(ins.c_str()) : 0;
}

enum class Verdict { REFUSE, ACCEPT, REPLACE };

// Whether an edit that would leave `after` may go ahead. `c` is the typed
// character or 0; `grows` is false for deletions, which NC lets through.
// On REPLACE, `replacement` is the character to insert instead of c.
Verdict judge(tk::Element& e, const std::string& after, gunichar c, bool grows,
              gunichar& replacement) {
  Text& t = text(e);
  if (t.mask && !t.mask->allows(after)) return Verdict::REFUSE;
  if (grows)
    if (const char* nc = tk::stored(e, "NC")) {
      const long n = std::atol(nc);
      if (n > 0 && g_utf8_strlen(after.c_str(), -1) > n) return Verdict::REFUSE;
    }
  const unsigned sets = t.value_sets;
  const int r = tk::call(e, "action", {static_cast<long long>(c), after.c_str()});
  if (!tk::alive(&e) || text(e).value_sets != sets) return Verdict::REFUSE;
  if (r == tk::IGNORE || r == tk::CLOSE) return Verdict::REFUSE;
  if (c && r > 0 && static_cast<gunichar>(r) != c && g_unichar_validate(static_cast<gunichar>(r))) {
    replacement = static_cast<gunichar>(r);
    return Verdict::REPLACE;
  }
  return Verdict::ACCEPT;
}

// Lets an insertion that would leave `after` go ahead, stops it, or puts the
// callback's replacement character in its place with `insert` (both widget
// kinds signal an insertion before they make it).
template <typename Insert>
void insert_as_judged(tk::Element& e, GObject* source, const std::string& after, gunichar c, Insert insert) {
  gunichar rep = 0;
  const Verdict verdict = judge(e, after, c, true, rep);
  if (verdict == Verdict::ACCEPT) return;
  g_signal_stop_emission_by_name(source, "insert-text");
  if (verdict == Verdict::REFUSE) return;
  char buf[8];
  const int n = g_unichar_to_utf8(rep, buf);
  buf[n] = '\0';  // the signal copies the text as a string
  Text& t = text(e);
  t.replacing = true;
  insert(buf, n);
  t.replacing = false;
}

// --- One line ----------------------------------------------------------------

void on_entry_insert(GtkEditable* ed, const gchar* s, gint len, gint* pos, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Text& t = text(e);
  if (t.quiet || t.replacing) return;
  const std::string ins = len < 0 ? std::string(s) : std::string(s, static_cast<size_t>(len));
  const gunichar c = typed(ins);
  insert_as_judged(e, G_OBJECT(ed), edited(current(t), *pos, *pos, ins), c, [&](const char* buf, int n) {
    gtk_editable_insert_text(ed, buf, n, pos);
  });
}

void on_entry_delete(GtkEditable* ed, gint from, gint to, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Text& t = text(e);
  if (t.quiet) return;
  const std::string old = current(t);
  if (to < 0) to = static_cast<gint>(g_utf8_strlen(old.c_str(), -1));
  gunichar unused = 0;
  if (judge(e, edited(old, from, to, ""), 0, false, unused) == Verdict::REFUSE)
    g_signal_stop_emission_by_name(ed, "delete-text");
}

// --- Many lines --------------------------------------------------------------

void on_buffer_insert(GtkTextBuffer* b, GtkTextIter* where, gchar* s, gint len, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Text& t = text(e);
  if (t.quiet || t.replacing) return;
  const std::string ins(s, static_cast<size_t>(len));
  const long at = gtk_text_iter_get_offset(where);
  const gunichar c = typed(ins);
  insert_as_judged(e, G_OBJECT(b), edited(current(t), at, at, ins), c, [&](const char* buf, int n) {
    gtk_text_buffer_insert(b, where, buf, n);
  });
}

void on_buffer_delete(GtkTextBuffer* b, GtkTextIter* from, GtkTextIter* to, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Text& t = text(e);
  if (t.quiet) return;
  gunichar unused = 0;
  const std::string after =
      edited(current(t), gtk_text_iter_get_offset(from), gtk_text_iter_get_offset(to), "");
  if (judge(e, after, 0, false, unused) == Verdict::REFUSE)
    g_signal_stop_emission_by_name(b, "delete-range");
}

void on_changed(gpointer, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  if (!text(e).quiet) tk::call(e, "valuechanged_cb");
}

// --- Spin --------------------------------------------------------------------
//
// SPIN=YES makes the one-line text a GtkSpinButton. Its buttons, Up and
// Down and the wheel call spin_cb(value); with SPINAUTO (the default) the
// text shows the new value, which passes no mask and calls no action,
// and valuechanged_cb follows. A value typed into the text is what the
// next step starts from.

int spin_attr(tk::Element& e, const char* name, int def) {
  const char* v = tk::get_attribute(e, name);
  return v && *v ? std::atoi(v) : def;
}

void spin_range(tk::Element& e) {
  GtkSpinButton* sb = GTK_SPIN_BUTTON(text(e).entry);
  const int lo = spin_attr(e, "SPINMIN", 0), hi = std::max(lo, spin_attr(e, "SPINMAX", 100));
  const int inc = spin_attr(e, "SPININC", 1);
  ++text(e).quiet;
  gtk_spin_button_set_range(sb, lo, hi);
  gtk_spin_button_set_increments(sb, inc, inc * 10);
  --text(e).quiet;
}

// A spin starts: a value typed into the text is taken first, quietly, so
// that spin_cb sees only the step.
void spin_starts(GtkWidget* w, tk::Element& e) {
  Text& t = text(e);
  ++t.quiet;
  gtk_spin_button_update(GTK_SPIN_BUTTON(w));
  --t.quiet;
  t.spinning = true;
}

gboolean spin_begins(GtkWidget* w, GdkEvent* ev, gpointer data) {
  if (ev->type == GDK_BUTTON_PRESS) {
    // A press in the text itself is no spin (the buttons have windows of
    // their own: the press is placed in the widget from the screen).
    GdkRectangle area;
    gtk_entry_get_text_area(GTK_ENTRY(w), &area);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(w), &ox, &oy);
    if (!gtk_widget_get_has_window(w)) {
      ox += a.x;
      oy += a.y;
    }
    const double x = ev->button.x_root - ox, y = ev->button.y_root - oy;
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) return FALSE;
  }
  spin_starts(w, *static_cast<tk::Element*>(data));
  return FALSE;
}

gboolean spin_ends(GtkWidget*, GdkEvent*, gpointer data) {
  text(*static_cast<tk::Element*>(data)).spinning = false;
  return FALSE;
}

void on_change_value(GtkSpinButton* sb, GtkScrollType, gpointer data) {
  spin_starts(GTK_WIDGET(sb), *static_cast<tk::Element*>(data));
}

void after_change_value(GtkSpinButton*, GtkScrollType, gpointer data) {
  text(*static_cast<tk::Element*>(data)).spinning = false;
}

// The text that the value shows: the number, or with SPINAUTO=NO what the
// script put there.
gboolean on_spin_output(GtkSpinButton* sb, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  const char* automatic = tk::get_attribute(e, "SPINAUTO");
  if (automatic && !tk::is_yes(automatic)) return TRUE;
  Text& t = text(e);
  ++t.quiet;
  gtk_entry_set_text(GTK_ENTRY(sb), std::to_string(gtk_spin_button_get_value_as_int(sb)).c_str());
  --t.quiet;
  return TRUE;
}

// The value that the text gives: its number, or the value as it was when
// the text holds none (a SPINAUTO=NO text the script wrote).
gint on_spin_input(GtkSpinButton* sb, gdouble* value, gpointer) {
  const char* s = gtk_entry_get_text(GTK_ENTRY(sb));
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  *value = end == s ? gtk_spin_button_get_value(sb) : v;
  return TRUE;
}

void on_spin_changed(GtkSpinButton* sb, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Text& t = text(e);
  if (t.quiet || !t.spinning) return;
  tk::call(e, "spin_cb", {gtk_spin_button_get_value_as_int(sb)});
  // The text changed with it.
  const char* automatic = tk::alive(&e) ? tk::get_attribute(e, "SPINAUTO") : nullptr;
  if (automatic && tk::is_yes(automatic)) tk::call(e, "valuechanged_cb");
}

GtkWidget* new_spin(tk::Element& e) {
  GtkWidget* w = gtk_spin_button_new_with_range(0, 100, 1);
  // The text stays free to edit.
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(w), FALSE);
  gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(w), tk::is_yes(tk::get_attribute(e, "SPINWRAP")));
  g_signal_connect(w, "output", G_CALLBACK(on_spin_output), &e);
  g_signal_connect(w, "input", G_CALLBACK(on_spin_input), &e);
  g_signal_connect(w, "value-changed", G_CALLBACK(on_spin_changed), &e);
  g_signal_connect(w, "button-press-event", G_CALLBACK(spin_begins), &e);
  g_signal_connect_after(w, "button-release-event", G_CALLBACK(spin_ends), &e);
  g_signal_connect(w, "scroll-event", G_CALLBACK(spin_begins), &e);
  g_signal_connect_after(w, "scroll-event", G_CALLBACK(spin_ends), &e);
  g_signal_connect(w, "change-value", G_CALLBACK(on_change_value), &e);
  g_signal_connect_after(w, "change-value", G_CALLBACK(after_change_value), &e);
  return w;
}

bool spin_of(const tk::Element& e) { return tk::is_yes(tk::stored(e, "SPIN")) && !multiline(e); }

bool set_spin_number(tk::Element& e, const char* name, const char* v) {
  if (v && !*v) return false;
  tk::keep(e, name, v);
  if (text(e).entry && GTK_IS_SPIN_BUTTON(text(e).entry)) spin_range(e);
  return false;
}
bool set_spinmin(tk::Element& e, const char* v) { return set_spin_number(e, "SPINMIN", v); }
bool set_spinmax(tk::Element& e, const char* v) { return set_spin_number(e, "SPINMAX", v); }
bool set_spininc(tk::Element& e, const char* v) { return set_spin_number(e, "SPININC", v); }

bool set_spinvalue(tk::Element& e, const char* v) {
  Text& t = text(e);
  if (!t.entry || !GTK_IS_SPIN_BUTTON(t.entry)) return v != nullptr;
  ++t.quiet;
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(t.entry), v ? std::atoi(v) : 0);
  --t.quiet;
  return false;
}

const char* get_spinvalue(tk::Element& e) {
  Text& t = text(e);
  if (!t.entry || !GTK_IS_SPIN_BUTTON(t.entry)) return nullptr;
  return tk::ret_printf("%d", gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(t.entry)));
}

// --- Lines and columns ------------------------------------------------------------

// Line and column (from 1) of character position pos (from 0) in s; a
// position past the end is the end.
void lin_col(const std::string& s, long pos, int& lin, int& col) {
  lin = col = 1;
  long i = 0;
  for (const char* p = s.c_str(); *p && i < pos; p = g_utf8_next_char(p), ++i) {
    if (*p == '\n') {
      ++lin;
      col = 1;
    } else {
      ++col;
    }
  }
}

// The position of line lin, column col in s; past the end of a line is
// its end, past the last line the end of the text.
long position(const std::string& s, int lin, int col) {
  long pos = 0;
  const char* p = s.c_str();
  for (int l = 1; l < lin && *p; p = g_utf8_next_char(p), ++pos)
    if (*p == '\n') ++l;
  for (int c = 1; c < col && *p && *p != '\n'; p = g_utf8_next_char(p), ++c) ++pos;
  return pos;
}

// caret_cb(lin, col, pos) when the user moved the caret (typing, clicks,
// keys); not for changes the toolkit makes itself.
void caret_moved(tk::Element& e, long pos) {
  Text& t = text(e);
  if (pos == t.caret) return;
  t.caret = pos;
  if (t.quiet) return;
  int lin, col;
  lin_col(current(t), pos, lin, col);
  tk::call(e, "caret_cb", {lin, col, static_cast<long long>(pos)});
}

void on_entry_caret(GObject* o, GParamSpec*, gpointer data) {
  caret_moved(*static_cast<tk::Element*>(data), gtk_editable_get_position(GTK_EDITABLE(o)));
}

// The caret moves by itself (mark-set) or with the text (an edit, which
// notifies the position).
void on_buffer_mark(GtkTextBuffer* b, GtkTextIter* where, GtkTextMark* mark, gpointer data) {
  if (mark == gtk_text_buffer_get_insert(b))
    caret_moved(*static_cast<tk::Element*>(data), gtk_text_iter_get_offset(where));
}

void on_buffer_edit(GObject* o, GParamSpec*, gpointer data) {
  int pos = 0;
  g_object_get(o, "cursor-position", &pos, nullptr);
  caret_moved(*static_cast<tk::Element*>(data), pos);
}

// --- Class -------------------------------------------------------------------

void map(tk::Element& e) {
  Text& t = text(e);
  if (!multiline(e)) {
    t.entry = e.widget = spin_of(e) ? new_spin(e) : gtk_entry_new();
    // Room for five characters, as the toolkit's natural size.
    gtk_entry_set_width_chars(GTK_ENTRY(t.entry), 5);
    g_signal_connect(t.entry, "insert-text", G_CALLBACK(on_entry_insert), &e);
    g_signal_connect(t.entry, "delete-text", G_CALLBACK(on_entry_delete), &e);
    g_signal_connect(t.entry, "changed", G_CALLBACK(on_changed), &e);
    if (spin_of(e)) {
      spin_range(e);
      set_spinvalue(e, tk::stored(e, "SPINVALUE"));
      on_spin_output(GTK_SPIN_BUTTON(t.entry), &e);
    }
    g_signal_connect(t.entry, "notify::cursor-position", G_CALLBACK(on_entry_caret), &e);
    return;
  }
  e.widget = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(e.widget);
  gtk_scrolled_window_set_policy(sw, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(sw, GTK_SHADOW_IN);
  // GTK 3 lets a scrolled window take the focus itself; iup.SetFocus is
  // for the text.
  gtk_widget_set_can_focus(e.widget, FALSE);
  int cw, ch;
  tk::char_size(e, cw, ch);
  gtk_scrolled_window_set_min_content_width(sw, 5 * cw);
  gtk_scrolled_window_set_min_content_height(sw, ch);
  t.view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(sw), t.view);
  gtk_widget_show(t.view);
  t.buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(t.view));
  g_signal_connect(t.buffer, "insert-text", G_CALLBACK(on_buffer_insert), &e);
  g_signal_connect(t.buffer, "delete-range", G_CALLBACK(on_buffer_delete), &e);
  g_signal_connect(t.buffer, "changed", G_CALLBACK(on_changed), &e);
  g_signal_connect(t.buffer, "mark-set", G_CALLBACK(on_buffer_mark), &e);
  g_signal_connect(t.buffer, "notify::cursor-position", G_CALLBACK(on_buffer_edit), &e);
}

// The text outlives the widget (a detached control shows it again).
void unmap(tk::Element& e) {
  if (!e.state) return;
  Text& t = text(e);
  if (!t.entry && !t.buffer) return;
  e.attrs["VALUE"] = current(t);
  if (const char* v = t.entry && GTK_IS_SPIN_BUTTON(t.entry) ? get_spinvalue(e) : nullptr) e.attrs["SPINVALUE"] = v;
  g_signal_handlers_disconnect_by_data(t.entry ? G_OBJECT(t.entry) : G_OBJECT(t.buffer), &e);
  t.entry = t.view = nullptr;
  t.buffer = nullptr;
}

bool set_value(tk::Element& e, const char* v) {
  Text& t = text(e);
  ++t.value_sets;
  ++t.quiet;
  if (t.entry)
    gtk_entry_set_text(GTK_ENTRY(t.entry), v ? v : "");
  else
    gtk_text_buffer_set_text(t.buffer, v ? v : "", -1);
  --t.quiet;
  return true;
}

const char* get_value(tk::Element& e) { return tk::ret(current(text(e))); }

bool set_readonly(tk::Element& e, const char* v) {
  Text& t = text(e);
  if (t.entry)
    gtk_editable_set_editable(GTK_EDITABLE(t.entry), !tk::is_yes(v));
  else
    gtk_text_view_set_editable(GTK_TEXT_VIEW(t.view), !tk::is_yes(v));
  return true;
}

const char* get_multiline(tk::Element& e) { return multiline(e) ? "YES" : "NO"; }

// The mask attributes work mapped or not; the mask is made once per value.
void use_mask(tk::Element& e, std::unique_ptr<tk::Mask> m) {
  m->set_casei(tk::is_yes(tk::stored(e, "MASKCASEI")));
  m->set_noempty(tk::is_yes(tk::stored(e, "MASKNOEMPTY")));
  text(e).mask = std::move(m);
}

bool set_mask(tk::Element& e, const char* v) {
  if (!v) {
    text(e).mask.reset();
    return true;
  }
  auto m = tk::Mask::compile(v);
  if (!m) return false;  // an invalid pattern leaves the mask as it was
  use_mask(e, std::move(m));
  return true;
}

// MASKINT and MASKFLOAT replace MASK with a predefined pattern and limits.
bool set_range(tk::Element& e, const char* v, std::unique_ptr<tk::Mask> (*make)(const char*)) {
  if (!v) {
    text(e).mask.reset();
    e.attrs.erase("MASK");
    return false;
  }
  auto m = make(v);
  if (!m) return false;
  e.attrs["MASK"] = m->pattern();
  use_mask(e, std::move(m));
  return false;
}
bool set_maskint(tk::Element& e, const char* v) { return set_range(e, v, tk::Mask::int_range); }
bool set_maskfloat(tk::Element& e, const char* v) { return set_range(e, v, tk::Mask::float_range); }

bool set_maskcasei(tk::Element& e, const char* v) {
  if (tk::Mask* m = text(e).mask.get()) m->set_casei(tk::is_yes(v));
  return true;
}
bool set_masknoempty(tk::Element& e, const char* v) {
  if (tk::Mask* m = text(e).mask.get()) m->set_noempty(tk::is_yes(v));
  return true;
}

const tk::AttrDef attributes[] = {
    {"MULTILINE", nullptr, tk::set_creation_only, get_multiline, tk::ATTR_NOT_MAPPED},
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_DEFAULT},
    {"READONLY", "NO", set_readonly, nullptr, tk::ATTR_DEFAULT},
    {"NC", "0", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"MASK", nullptr, set_mask, nullptr, tk::ATTR_NOT_MAPPED},
    {"MASKINT", nullptr, set_maskint, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"MASKFLOAT", nullptr, set_maskfloat, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"MASKCASEI", "NO", set_maskcasei, nullptr, tk::ATTR_NOT_MAPPED},
    {"MASKNOEMPTY", "NO", set_masknoempty, nullptr, tk::ATTR_NOT_MAPPED},
    {"SPIN", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"SPINVALUE", "0", set_spinvalue, get_spinvalue, tk::ATTR_NOT_MAPPED},
    {"SPINMIN", "0", set_spinmin, nullptr, tk::ATTR_NOT_MAPPED},
    {"SPINMAX", "100", set_spinmax, nullptr, tk::ATTR_NOT_MAPPED},
    {"SPININC", "1", set_spininc, nullptr, tk::ATTR_NOT_MAPPED},
    {"SPINWRAP", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"SPINAUTO", "YES", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"SPINALIGN", "RIGHT", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"action", "valuechanged_cb", "caret_cb", "spin_cb"};

const tk::ClassDef text_class{
    .name = "text",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
};

const tk::ClassDef multiline_class{
    .name = "multiline",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
};

}  // namespace

namespace tk {

bool is_text(const Element& e) { return e.cls == &text_class || e.cls == &multiline_class; }

const Mask* text_mask(Element& e) { return is_text(e) && e.state ? text(e).mask.get() : nullptr; }

}  // namespace tk

namespace {

// The text of a text control, mapped or not.
std::string content(tk::Element& e) {
  if (e.state && (text(e).entry || text(e).buffer)) return current(text(e));
  const char* v = tk::stored(e, "VALUE");
  return v ? v : "";
}

tk::Element* check_text(lua_State* L, int idx) {
  tk::Element* e = tk::check_element(L, idx);
  if (!tk::is_text(*e)) luaL_argerror(L, idx, "not a text or multiline");
  return e;
}

// iup.TextConvertLinColToPos(ih, lin, col) -> pos
int l_lincol_to_pos(lua_State* L) {
  tk::Element* e = check_text(L, 1);
  const int lin = static_cast<int>(luaL_checkinteger(L, 2));
  const int col = static_cast<int>(luaL_checkinteger(L, 3));
  lua_pushinteger(L, static_cast<lua_Integer>(position(content(*e), multiline(*e) ? lin : 1, col)));
  return 1;
}

// iup.TextConvertPosToLinCol(ih, pos) -> lin, col
int l_pos_to_lincol(lua_State* L) {
  tk::Element* e = check_text(L, 1);
  const long pos = static_cast<long>(luaL_checkinteger(L, 2));
  int lin, col;
  lin_col(content(*e), pos, lin, col);
  lua_pushinteger(L, lin);
  lua_pushinteger(L, col);
  return 2;
}

const luaL_Reg functions[] = {
    {"TextConvertLinColToPos", l_lincol_to_pos},
    {"TextConvertPosToLinCol", l_pos_to_lincol},
    {nullptr, nullptr},
};

}  // namespace

extern const tk::Module text_module{&text_class, functions};
extern const tk::Module multiline_module{&multiline_class, nullptr};
