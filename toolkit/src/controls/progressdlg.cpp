// progressdlg: a dialog that shows how far a long task has gone: its
// DESCRIPTION, a progressbar and a Cancel button. It is a dialog like any
// other (show, showxy, popup, hide, close_cb, show_cb), made by the dialog
// class, with those elements as its child. The script counts with COUNT,
// INC or PERCENT towards TOTALCOUNT and watches STATE, which the Cancel
// button makes ABORTED unless cancel_cb returns CONTINUE. The dialog never
// closes by itself.
#include "binding.h"
#include "callback.h"
#include "dialogs.h"
#include "element.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace {

// The dialog class keeps its own part of the state in it.
struct Progress : tk::DialogState {
  tk::Element* label = nullptr;  // the DESCRIPTION
  tk::Element* bar = nullptr;    // a progressbar, 0 to 100
  double count = 0;
  double total = 100;
  gint64 shown_at = 0;      // when the bar was last brought up to date (us)
  double shown_percent = 0;
};

Progress& progress(tk::Element& e) { return e.state_as<Progress>(); }

const tk::ClassDef& dialog() { return *tk::find_class("dialog"); }

double percent(const Progress& p) { return p.total > 0 ? std::clamp(p.count * 100 / p.total, 0.0, 100.0) : 0; }

bool undefined(tk::Element& e) {
  const char* state = tk::stored(e, "STATE");
  return state && strcasecmp(state, "UNDEFINED") == 0;
}

// The bar follows the count, but not more often than MINCLOCK allows unless
// the percent moved by MINPERCENT (or the task is done).
void show_progress(tk::Element& e, bool always) {
  Progress& p = progress(e);
  if (!p.bar || undefined(e)) return;
  const gint64 now = g_get_monotonic_time();
  const double pc = percent(p);
  const double min_clock = std::atof(tk::get_attribute(e, "MINCLOCK"));
  const double min_percent = std::atof(tk::get_attribute(e, "MINPERCENT"));
  if (!always && pc < 100 && (now - p.shown_at) / 1000.0 < min_clock &&
      std::fabs(pc - p.shown_percent) < min_percent)
    return;
  p.shown_at = now;
  p.shown_percent = pc;
  tk::set_attribute(*p.bar, "VALUE", tk::ret_printf("%.15g", pc));
}

// Counting starts (or goes on with) the processing state.
void counted(tk::Element& e) {
  const char* state = tk::stored(e, "STATE");
  if (!state || strcasecmp(state, "PROCESSING") != 0) tk::set_attribute(e, "STATE", "PROCESSING");
  show_progress(e, false);
}

// The Cancel button's action (a native callback of the button).
int on_cancel(lua_State* L) {
  auto* e = static_cast<tk::Element*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int r = tk::call(*e, "cancel_cb");
  if (tk::alive(e) && r != tk::CONTINUE) tk::set_attribute(*e, "STATE", "ABORTED");
  lua_pushinteger(L, r == tk::CLOSE ? tk::CLOSE : tk::DEFAULT);
  return 1;
}

// The dialog's one child, made when it first maps: the description, the
// bar and the Cancel button, of the toolkit's own elements.
void make_content(tk::Element& e) {
  Progress& p = progress(e);
  auto make = [](const char* cls) { return tk::create(*tk::find_class(cls)); };
  p.label = make("label");
  tk::set_attribute(*p.label, "TITLE", tk::get_attribute(e, "DESCRIPTION"));
  p.bar = make("progressbar");
  tk::set_attribute(*p.bar, "MAX", "100");
  tk::set_attribute(*p.bar, "EXPAND", "HORIZONTAL");
  tk::Element* cancel = make("button");
  tk::set_attribute(*cancel, "TITLE", "Cancel");
  tk::set_attribute(*cancel, "RASTERSIZE", "80x");
  tk::set_native_callback(*cancel, "action", on_cancel, &e);
  tk::Element* buttons = make("hbox");
  for (tk::Element* c : {make("fill"), cancel, make("fill")}) tk::append(*buttons, *c);
  tk::Element* box = make("vbox");
  tk::set_attribute(*box, "NMARGIN", "10x10");
  tk::set_attribute(*box, "NGAP", "8");
  for (tk::Element* c : {p.label, p.bar, buttons}) tk::append(*box, *c);
  tk::append(e, *box);
}

// The theme draws the bar thin: its trough and progress take the height.
// (Its widget is there once the window is realized.)
void style_bar(GtkWidget*, gpointer data) {
  tk::Element& e = *static_cast<tk::Element*>(data);
  Progress& p = progress(e);
  if (!p.bar || !p.bar->widget) return;
  GtkCssProvider* css = gtk_css_provider_new();
  const int height = std::max(1, std::atoi(tk::get_attribute(e, "PROGRESSHEIGHT")));
  gtk_css_provider_load_from_data(css, tk::ret_printf("trough, progress { min-height: %dpx; }", height), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(p.bar->widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void map(tk::Element& e) {
  progress(e);  // before the dialog's code makes a state of its own
  if (e.children.empty()) make_content(e);
  dialog().map(e);
  if (!tk::stored(e, "TITLE")) gtk_window_set_decorated(GTK_WINDOW(e.widget), FALSE);
  Progress& p = progress(e);
  const int height = std::max(1, std::atoi(tk::get_attribute(e, "PROGRESSHEIGHT")));
  tk::set_attribute(*p.bar, "RASTERSIZE", tk::ret_printf("300x%d", height));
  tk::set_attribute(*p.bar, "MARQUEE", undefined(e) ? "YES" : "NO");
  g_signal_connect(e.widget, "realize", G_CALLBACK(style_bar), &e);
}

void unmap(tk::Element& e) { dialog().unmap(e); }

bool key(tk::Element& dlg, tk::Element& focus, int code) { return dialog().key(dlg, focus, code); }

bool set_title(tk::Element& e, const char* v) {
  if (!e.widget) return true;
  gtk_window_set_title(GTK_WINDOW(e.widget), v ? v : "");
  gtk_window_set_decorated(GTK_WINDOW(e.widget), v != nullptr);
  return true;
}

bool set_description(tk::Element& e, const char* v) {
  if (tk::Element* l = progress(e).label) tk::set_attribute(*l, "TITLE", v);
  return true;
}

bool set_count(tk::Element& e, const char* v) {
  progress(e).count = v ? std::max(0.0, std::atof(v)) : 0;
  counted(e);
  return false;
}
const char* get_count(tk::Element& e) { return tk::ret_printf("%.15g", progress(e).count); }

// INC without a value counts one.
bool set_inc(tk::Element& e, const char* v) {
  Progress& p = progress(e);
  p.count = std::max(0.0, p.count + (v ? std::atof(v) : 1));
  counted(e);
  return false;
}

bool set_percent(tk::Element& e, const char* v) {
  Progress& p = progress(e);
  p.count = std::clamp(v ? std::atof(v) : 0, 0.0, 100.0) * p.total / 100;
  counted(e);
  return false;
}
const char* get_percent(tk::Element& e) { return tk::ret_printf("%.15g", percent(progress(e))); }

bool set_totalcount(tk::Element& e, const char* v) {
  progress(e).total = v ? std::max(0.0, std::atof(v)) : 100;
  show_progress(e, true);
  return false;
}
const char* get_totalcount(tk::Element& e) { return tk::ret_printf("%.15g", progress(e).total); }

bool set_state(tk::Element& e, const char* v) {
  e.attrs["STATE"] = v ? v : "IDLE";
  if (tk::Element* bar = progress(e).bar) tk::set_attribute(*bar, "MARQUEE", undefined(e) ? "YES" : "NO");
  show_progress(e, true);
  return true;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_NOT_MAPPED},
    {"RESIZE", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"MINBOX", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"MAXBOX", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"DESCRIPTION", nullptr, set_description, nullptr, tk::ATTR_NOT_MAPPED},
    {"COUNT", nullptr, set_count, get_count, tk::ATTR_NOT_MAPPED},
    {"INC", nullptr, set_inc, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"PERCENT", nullptr, set_percent, get_percent, tk::ATTR_NOT_MAPPED},
    {"TOTALCOUNT", nullptr, set_totalcount, get_totalcount, tk::ATTR_NOT_MAPPED},
    {"STATE", "IDLE", set_state, nullptr, tk::ATTR_NOT_MAPPED},
    {"PROGRESSHEIGHT", "30", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"MINCLOCK", "250", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"MINPERCENT", "10", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"close_cb", "show_cb", "cancel_cb"};

const tk::ClassDef progressdlg_class{
    .name = "progressdlg",
    .children = tk::Children::ONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .is_dialog = true,
    .key = key,
};

}  // namespace

extern const tk::Module progressdlg_module{&progressdlg_class, nullptr};
