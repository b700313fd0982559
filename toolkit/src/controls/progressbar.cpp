// progressbar: a GtkProgressBar that shows VALUE between MIN and MAX, from
// the left or, vertical, from the bottom; MARQUEE=YES moves a block to and
// fro instead, for a progress of unknown length.
#include "canvas.h"

#include <algorithm>
#include <strings.h>

namespace {

using tk::Element;

struct Progress : tk::State {
  guint pulse = 0;  // the marquee's timer
};

Progress& progress(Element& e) { return e.state_as<Progress>(); }

bool vertical(Element& e) {
  const char* v = tk::get_attribute(e, "ORIENTATION");
  return v && strcasecmp(v, "VERTICAL") == 0;
}

void show_value(Element& e) {
  if (!e.widget || progress(e).pulse) return;
  const double lo = tk::attr_double(e, "MIN", 0), hi = tk::attr_double(e, "MAX", 1);
  const double v = tk::attr_double(e, "VALUE", lo);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(e.widget), hi > lo ? std::clamp((v - lo) / (hi - lo), 0.0, 1.0) : 0);
}

gboolean on_pulse(gpointer data) {
  gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<GtkWidget*>(data)));
  return G_SOURCE_CONTINUE;
}

void stop_marquee(Element& e) {
  Progress& p = progress(e);
  if (p.pulse) g_source_remove(p.pulse);
  p.pulse = 0;
}

bool set_marquee(Element& e, const char* v) {
  if (!e.widget) return true;
  stop_marquee(e);
  if (tk::is_yes(v)) {
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(e.widget), 0.05);
    progress(e).pulse = g_timeout_add(100, on_pulse, e.widget);
  } else {
    show_value(e);
  }
  return true;
}

void map(Element& e) {
  tk::initial_size(e, "RASTERSIZE", vertical(e) ? "30x200" : "200x30");
  e.widget = gtk_progress_bar_new();
  // The theme's bar, centred across the control's size.
  if (vertical(e)) {
    gtk_orientable_set_orientation(GTK_ORIENTABLE(e.widget), GTK_ORIENTATION_VERTICAL);
    gtk_progress_bar_set_inverted(GTK_PROGRESS_BAR(e.widget), TRUE);
    gtk_widget_set_halign(e.widget, GTK_ALIGN_CENTER);
  } else {
    gtk_widget_set_valign(e.widget, GTK_ALIGN_CENTER);
  }
  show_value(e);
}

void unmap(Element& e) {
  if (e.state) stop_marquee(e);
}

// VALUE, MIN and MAX are numbers; VALUE reads back within MIN and MAX.
bool set_number(Element& e, const char* name, const char* v) {
  double d;
  if (v && !tk::to_double(v, d)) return false;
  tk::keep(e, name, v);
  show_value(e);
  return false;
}
bool set_value(Element& e, const char* v) { return set_number(e, "VALUE", v); }
bool set_min(Element& e, const char* v) { return set_number(e, "MIN", v); }
bool set_max(Element& e, const char* v) { return set_number(e, "MAX", v); }

const char* get_value(Element& e) {
  double v;
  if (!tk::to_double(tk::stored(e, "VALUE"), v)) return nullptr;
  const double lo = tk::attr_double(e, "MIN", 0), hi = tk::attr_double(e, "MAX", 1);
  return tk::ret_printf("%.15g", std::clamp(v, std::min(lo, hi), std::max(lo, hi)));
}

const tk::AttrDef attributes[] = {
    {"VALUE", "0", set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"MIN", "0", set_min, nullptr, tk::ATTR_NOT_MAPPED},
    {"MAX", "1", set_max, nullptr, tk::ATTR_NOT_MAPPED},
    {"ORIENTATION", "HORIZONTAL", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"MARQUEE", "NO", set_marquee, nullptr, tk::ATTR_DEFAULT},
    {"DASHED", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
};

const tk::ClassDef progressbar_class{
    .name = "progressbar",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
};

}  // namespace

extern const tk::Module progressbar_module{&progressbar_class, nullptr};
