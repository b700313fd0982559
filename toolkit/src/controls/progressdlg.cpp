// progressdlg: a dialog that shows how far a long task has gone: its
// DESCRIPTION, a progress bar and a Cancel button. It is a dialog like any
// other (show, showxy, popup, hide, close_cb, show_cb), made by the dialog
// class; the script counts with COUNT, INC or PERCENT towards TOTALCOUNT
// and watches STATE, which the Cancel button makes ABORTED unless
// cancel_cb returns CONTINUE. The dialog never closes by itself.
#include "callback.h"
#include "element.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <strings.h>

namespace {

struct Progress : tk::State {
  GtkWidget* label = nullptr;
  GtkWidget* bar = nullptr;
  double count = 0;
  double total = 100;
  guint pulse = 0;          // the timer of STATE=UNDEFINED
  gint64 shown_at = 0;      // when the bar was last brought up to date (us)
  double shown_percent = 0;
};

Progress& progress(tk::Element& e) {
  if (!e.state) e.state = std::make_unique<Progress>();
  return e.data<Progress>();
}

const tk::ClassDef& dialog() { return *tk::find_class("dialog"); }

double percent(const Progress& p) { return p.total > 0 ? std::clamp(p.count * 100 / p.total, 0.0, 100.0) : 0; }

// The bar follows the count, but not more often than MINCLOCK allows unless
// the percent moved by MINPERCENT (or the task is done).
void show_progress(tk::Element& e, bool always) {
  Progress& p = progress(e);
  if (!p.bar) return;
  const gint64 now = g_get_monotonic_time();
  const double pc = percent(p);
  const double min_clock = std::atof(tk::get_attribute(e, "MINCLOCK"));
  const double min_percent = std::atof(tk::get_attribute(e, "MINPERCENT"));
  if (!always && pc < 100 && (now - p.shown_at) / 1000.0 < min_clock &&
      std::fabs(pc - p.shown_percent) < min_percent)
    return;
  p.shown_at = now;
  p.shown_percent = pc;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(p.bar), pc / 100);
}

gboolean on_pulse(gpointer data) {
  Progress& p = *static_cast<Progress*>(data);
  if (p.bar) gtk_progress_bar_pulse(GTK_PROGRESS_BAR(p.bar));
  return G_SOURCE_CONTINUE;
}

void stop_pulse(Progress& p) {
  if (p.pulse) g_source_remove(p.pulse);
  p.pulse = 0;
}

// Counting starts (or goes on with) the processing state.
void counted(tk::Element& e) {
  const char* state = tk::stored(e, "STATE");
  if (!state || strcasecmp(state, "PROCESSING") != 0) tk::set_attribute(e, "STATE", "PROCESSING");
  show_progress(e, false);
}

void on_cancel(GtkButton*, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  const int r = tk::call(e, "cancel_cb");
  if (tk::alive(&e) && r != tk::CONTINUE) tk::set_attribute(e, "STATE", "ABORTED");
}

void map(tk::Element& e) {
  dialog().map(e);
  if (!tk::stored(e, "TITLE")) gtk_window_set_decorated(GTK_WINDOW(e.widget), FALSE);
  // The window's box holds the dialog's client (unused: the dialog has no
  // children) and, above it, the progress.
  gtk_widget_hide(e.client);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(content), 10);
  Progress& p = progress(e);
  p.label = gtk_label_new(tk::get_attribute(e, "DESCRIPTION"));
  gtk_label_set_xalign(GTK_LABEL(p.label), 0);
  p.bar = gtk_progress_bar_new();
  const int height = std::atoi(tk::get_attribute(e, "PROGRESSHEIGHT"));
  gtk_widget_set_size_request(p.bar, 300, std::max(height, 1));
  // The theme draws the bar thin: its trough and progress take the height.
  GtkCssProvider* css = gtk_css_provider_new();
  const gchar* rule = tk::ret_printf("trough, progress { min-height: %dpx; }", std::max(height, 1));
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(p.bar), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  GtkWidget* cancel = gtk_button_new_with_mnemonic("_Cancel");
  gtk_widget_set_halign(cancel, GTK_ALIGN_CENTER);
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel), &e);
  gtk_box_pack_start(GTK_BOX(content), p.label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), p.bar, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(content), cancel, FALSE, FALSE, 0);
  GtkBox* box = GTK_BOX(gtk_bin_get_child(GTK_BIN(e.widget)));
  gtk_box_pack_start(box, content, TRUE, TRUE, 0);
  gtk_widget_show_all(content);
  show_progress(e, true);
  const char* state = tk::stored(e, "STATE");
  if (state && strcasecmp(state, "UNDEFINED") == 0) p.pulse = g_timeout_add(100, on_pulse, &p);
}

void unmap(tk::Element& e) {
  if (e.state) {
    Progress& p = progress(e);
    stop_pulse(p);
    p.label = p.bar = nullptr;
  }
  dialog().unmap(e);
}

bool key(tk::Element& dlg, tk::Element& focus, int code) { return dialog().key(dlg, focus, code); }

bool set_title(tk::Element& e, const char* v) {
  if (!e.widget) return true;
  gtk_window_set_title(GTK_WINDOW(e.widget), v ? v : "");
  gtk_window_set_decorated(GTK_WINDOW(e.widget), v != nullptr);
  return true;
}

bool set_description(tk::Element& e, const char* v) {
  if (GtkWidget* l = progress(e).label) gtk_label_set_text(GTK_LABEL(l), v ? v : "");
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
  Progress& p = progress(e);
  stop_pulse(p);
  if (v && strcasecmp(v, "UNDEFINED") == 0) {
    if (p.bar) p.pulse = g_timeout_add(100, on_pulse, &p);
  } else {
    show_progress(e, true);
  }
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
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .is_dialog = true,
    .key = key,
};

}  // namespace

extern const tk::Module progressdlg_module{&progressdlg_class, nullptr};
