// val: a valuator (GtkScale) that selects VALUE between MIN and MAX.
//
// The keys move the handle as the toolkit documents, the same way whatever
// INVERTED says: Left/Up and PgUp towards the start (left or top),
// Right/Down and PgDn towards the end, Ctrl with an arrow by a page, Home
// and End all the way; the wheel steps the value up or down. A change made
// by the user calls valuechanged_cb; without it, the older callbacks get
// the value: mousemove_cb while the mouse moves the handle,
// button_release_cb when that mouse button is released, and
// button_press_cb for a key or the wheel. Setting attributes calls none.
#include "callback.h"
#include "canvas.h"
#include "element.h"

#include <algorithm>
#include <strings.h>

namespace {

using tk::Element;

struct Val : tk::State {
  int quiet = 0;         // the toolkit itself is changing the value
  bool by_mouse = false;  // a mouse button is down on the handle or trough
  bool moved = false;     // ...and it moved the value
};

Val& val(Element& e) { return e.state_as<Val>(); }

bool vertical(Element& e) {
  const char* v = tk::get_attribute(e, "ORIENTATION");
  return v && strcasecmp(v, "VERTICAL") == 0;
}

// Vertical valuators have their maximum at the top unless told otherwise.
bool inverted(Element& e) {
  const char* v = tk::stored(e, "INVERTED");
  return v ? tk::is_yes(v) : vertical(e);
}

double vmin(Element& e) { return tk::attr_double(e, "MIN", 0); }
double vmax(Element& e) { return tk::attr_double(e, "MAX", 1); }

GtkAdjustment* adjustment(Element& e) { return gtk_range_get_adjustment(GTK_RANGE(e.widget)); }

// MIN, MAX, STEP and PAGESTEP as the adjustment's bounds and increments.
void apply_range(Element& e) {
  const double lo = vmin(e), hi = std::max(vmin(e), vmax(e));
  Val& v = val(e);
  ++v.quiet;
  GtkAdjustment* a = adjustment(e);
  gtk_adjustment_configure(a, std::clamp(gtk_adjustment_get_value(a), lo, hi), lo, hi,
                           tk::attr_double(e, "STEP", 0.01) * (hi - lo),
                           tk::attr_double(e, "PAGESTEP", 0.1) * (hi - lo), 0);
  --v.quiet;
}

// A value the user chose: the callbacks, as the top comment says.
void on_value_changed(GtkRange* r, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Val& v = val(e);
  if (v.quiet) return;
  if (tk::has_callback(e, "valuechanged_cb")) {
    tk::call(e, "valuechanged_cb");
    return;
  }
  v.moved = v.moved || v.by_mouse;
  tk::call(e, v.by_mouse ? "mousemove_cb" : "button_press_cb", {gtk_range_get_value(r)});
}

gboolean on_button_press(GtkWidget*, GdkEventButton* ev, gpointer data) {
  if (ev->type == GDK_BUTTON_PRESS) {
    Val& v = val(*static_cast<Element*>(data));
    v.by_mouse = true;
    v.moved = false;
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget* w, GdkEventButton*, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Val& v = val(e);
  const bool moved = v.by_mouse && v.moved;
  v.by_mouse = v.moved = false;
  if (moved && !tk::has_callback(e, "valuechanged_cb"))
    tk::call(e, "button_release_cb", {gtk_range_get_value(GTK_RANGE(w))});
  return FALSE;
}

// Moves the value by `delta` (clamped), as the user does.
void move_by(GtkRange* r, double delta) {
  GtkAdjustment* a = gtk_range_get_adjustment(r);
  const double lo = gtk_adjustment_get_lower(a), hi = gtk_adjustment_get_upper(a);
  gtk_range_set_value(r, std::clamp(gtk_range_get_value(r) + delta, lo, hi));
}

gboolean on_key(GtkWidget* w, GdkEventKey* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  GtkRange* r = GTK_RANGE(w);
  GtkAdjustment* a = gtk_range_get_adjustment(r);
  const bool ctrl = ev->state & GDK_CONTROL_MASK;
  const double step = gtk_adjustment_get_step_increment(a), page = gtk_adjustment_get_page_increment(a);
  // +1 goes towards the end (right or bottom); which way the value goes
  // there depends on INVERTED.
  const double forward = inverted(e) ? -1 : 1;
  const bool vert = vertical(e);
  switch (ev->keyval) {
    case GDK_KEY_Left: case GDK_KEY_KP_Left: case GDK_KEY_Right: case GDK_KEY_KP_Right:
    case GDK_KEY_Up: case GDK_KEY_KP_Up: case GDK_KEY_Down: case GDK_KEY_KP_Down: {
      const bool along = vert == (ev->keyval == GDK_KEY_Up || ev->keyval == GDK_KEY_KP_Up ||
                                  ev->keyval == GDK_KEY_Down || ev->keyval == GDK_KEY_KP_Down);
      if (!along) return TRUE;  // the other axis moves nothing
      const bool to_end = ev->keyval == GDK_KEY_Right || ev->keyval == GDK_KEY_KP_Right ||
                          ev->keyval == GDK_KEY_Down || ev->keyval == GDK_KEY_KP_Down;
      move_by(r, (to_end ? forward : -forward) * (ctrl ? page : step));
      return TRUE;
    }
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: move_by(r, -forward * page); return TRUE;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: move_by(r, forward * page); return TRUE;
    case GDK_KEY_Home: case GDK_KEY_KP_Home:
      gtk_range_set_value(r, inverted(e) ? gtk_adjustment_get_upper(a) : gtk_adjustment_get_lower(a));
      return TRUE;
    case GDK_KEY_End: case GDK_KEY_KP_End:
      gtk_range_set_value(r, inverted(e) ? gtk_adjustment_get_lower(a) : gtk_adjustment_get_upper(a));
      return TRUE;
    default: return FALSE;
  }
}

gboolean on_scroll(GtkWidget* w, GdkEventScroll* ev, gpointer) {
  GtkRange* r = GTK_RANGE(w);
  const double step = gtk_adjustment_get_step_increment(gtk_range_get_adjustment(r));
  if (ev->direction == GDK_SCROLL_UP || ev->direction == GDK_SCROLL_RIGHT) move_by(r, step);
  if (ev->direction == GDK_SCROLL_DOWN || ev->direction == GDK_SCROLL_LEFT) move_by(r, -step);
  return TRUE;
}

void map(Element& e) {
  // 100 pixels along the valuator at first (a user size, as documented).
  tk::initial_size(e, "RASTERSIZE", vertical(e) ? "x100" : "100x");
  GtkAdjustment* a = gtk_adjustment_new(0, 0, 1, 0.01, 0.1, 0);
  e.widget = gtk_scale_new(vertical(e) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, a);
  gtk_scale_set_draw_value(GTK_SCALE(e.widget), FALSE);
  gtk_range_set_inverted(GTK_RANGE(e.widget), inverted(e));
  const char* focus = tk::stored(e, "CANFOCUS");
  if (focus && !tk::is_yes(focus)) gtk_widget_set_can_focus(e.widget, FALSE);
  apply_range(e);
  double v = 0;
  if (tk::to_double(tk::stored(e, "VALUE"), v)) {
    ++val(e).quiet;
    gtk_range_set_value(GTK_RANGE(e.widget), v);
    --val(e).quiet;
  }
  g_signal_connect(e.widget, "value-changed", G_CALLBACK(on_value_changed), &e);
  g_signal_connect(e.widget, "button-press-event", G_CALLBACK(on_button_press), &e);
  g_signal_connect(e.widget, "button-release-event", G_CALLBACK(on_button_release), &e);
  g_signal_connect(e.widget, "key-press-event", G_CALLBACK(on_key), &e);
  g_signal_connect(e.widget, "scroll-event", G_CALLBACK(on_scroll), &e);
}

// The value outlives the widget (a detached valuator comes back as it was).
void unmap(Element& e) {
  if (e.widget) e.attrs["VALUE"] = tk::ret_printf("%.15g", gtk_range_get_value(GTK_RANGE(e.widget)));
  if (e.state) val(e) = Val{};
}

double clamped(Element& e, double v) { return std::clamp(v, vmin(e), std::max(vmin(e), vmax(e))); }

// VALUE is kept within MIN and MAX: at once on a mapped valuator, and when
// read or mapped otherwise (a constructor's fields come in any order).
bool set_value(Element& e, const char* v) {
  double d;
  if (!tk::to_double(v, d)) return false;
  if (e.widget) d = clamped(e, d);
  e.attrs["VALUE"] = tk::ret_printf("%.15g", d);
  if (e.widget) {
    ++val(e).quiet;
    gtk_range_set_value(GTK_RANGE(e.widget), d);
    --val(e).quiet;
  }
  return false;
}

const char* get_value(Element& e) {
  if (e.widget) return tk::ret_printf("%.15g", gtk_range_get_value(GTK_RANGE(e.widget)));
  double d = 0;
  tk::to_double(tk::stored(e, "VALUE"), d);
  return tk::ret_printf("%.15g", clamped(e, d));
}

// MIN, MAX, STEP and PAGESTEP: numbers, applied to a mapped valuator at once.
bool store_range(Element& e, const char* name, const char* v) {
  double d;
  if (v && !tk::to_double(v, d)) return false;
  tk::keep(e, name, v);
  if (e.widget) apply_range(e);
  return false;
}
bool set_min(Element& e, const char* v) { return store_range(e, "MIN", v); }
bool set_max(Element& e, const char* v) { return store_range(e, "MAX", v); }
bool set_step(Element& e, const char* v) { return store_range(e, "STEP", v); }
bool set_pagestep(Element& e, const char* v) { return store_range(e, "PAGESTEP", v); }

bool set_inverted(Element& e, const char* v) {
  tk::keep(e, "INVERTED", v);
  if (e.widget) gtk_range_set_inverted(GTK_RANGE(e.widget), inverted(e));
  return false;
}

const char* get_inverted(Element& e) { return inverted(e) ? "YES" : "NO"; }

// ORIENTATION is creation only; iup.val{"VERTICAL"} gives it as the
// constructor's argument (item "1"), and TYPE is its older name.
bool set_orientation(Element& e, const char* v) {
  if (!e.is_mapped && v) e.attrs["ORIENTATION"] = v;
  return false;
}

const char* get_type(Element& e) { return tk::get_attribute(e, "ORIENTATION"); }

const tk::AttrDef attributes[] = {
    {"ORIENTATION", "HORIZONTAL", set_orientation, nullptr, tk::ATTR_NOT_MAPPED},
    {"TYPE", nullptr, set_orientation, get_type, tk::ATTR_NOT_MAPPED},
    {"1", nullptr, set_orientation, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"MIN", "0", set_min, nullptr, tk::ATTR_NOT_MAPPED},
    {"MAX", "1", set_max, nullptr, tk::ATTR_NOT_MAPPED},
    {"STEP", "0.01", set_step, nullptr, tk::ATTR_NOT_MAPPED},
    {"PAGESTEP", "0.1", set_pagestep, nullptr, tk::ATTR_NOT_MAPPED},
    {"VALUE", "0", set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"INVERTED", nullptr, set_inverted, get_inverted, tk::ATTR_NOT_MAPPED},
    {"CANFOCUS", "YES", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"SHOWTICKS", "0", nullptr, nullptr, tk::ATTR_DEFAULT},
};

const char* const callbacks[] = {"valuechanged_cb", "mousemove_cb", "button_press_cb",
                                 "button_release_cb"};

const tk::ClassDef val_class{
    .name = "val",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
};

}  // namespace

extern const tk::Module val_module{&val_class, nullptr};
