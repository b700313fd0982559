// scrollbox: a native container (a GtkScrolledWindow) that shows part of
// its one child, laid out at its natural size in a client of its own, with
// scroll bars to move over the rest. Its own natural size is 0x0: its size
// is the one it is given; the child neither enlarges nor expands it, but
// fills the visible area where it expands. POSX and POSY are the scrolled
// offsets in pixels.
#include "canvas.h"

#include <cstdlib>
#include <strings.h>

namespace {

using tk::Element;

GtkAdjustment* adjustment(Element& e, bool horizontal) {
  GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(e.widget);
  return horizontal ? gtk_scrolled_window_get_hadjustment(sw) : gtk_scrolled_window_get_vadjustment(sw);
}

void map(Element& e) {
  e.widget = gtk_scrolled_window_new(nullptr, nullptr);
  const char* bars = tk::get_attribute(e, "SCROLLBAR");
  const bool h = !bars || tk::is_yes(bars) || strcasecmp(bars, "HORIZONTAL") == 0;
  const bool v = !bars || tk::is_yes(bars) || strcasecmp(bars, "VERTICAL") == 0;
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(e.widget), h ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                 v ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
  e.client = tk::new_client(e);
  gtk_container_add(GTK_CONTAINER(e.widget), e.client);
  gtk_widget_show_all(e.widget);
}

void natural(Element& e, int& w, int& h) {
  w = h = 0;
  tk::expand_flags(e, e.expand_h, e.expand_v);
}

bool set_pos(Element& e, bool horizontal, const char* v) {
  if (v) gtk_adjustment_set_value(adjustment(e, horizontal), std::atof(v));
  return false;
}
bool set_posx(Element& e, const char* v) { return set_pos(e, true, v); }
bool set_posy(Element& e, const char* v) { return set_pos(e, false, v); }

const char* get_posx(Element& e) { return tk::ret_printf("%g", gtk_adjustment_get_value(adjustment(e, true))); }
const char* get_posy(Element& e) { return tk::ret_printf("%g", gtk_adjustment_get_value(adjustment(e, false))); }

const tk::AttrDef attributes[] = {
    {"SCROLLBAR", "YES", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"POSX", "0", set_posx, get_posx, tk::ATTR_DEFAULT},
    {"POSY", "0", set_posy, get_posy, tk::ATTR_DEFAULT},
    {"BORDER", "NO", nullptr, nullptr, tk::ATTR_READONLY},
    {"CANFOCUS", "NO", nullptr, nullptr, tk::ATTR_READONLY},
};

const tk::ClassDef scrollbox_class{
    .name = "scrollbox",
    .children = tk::Children::ONE,
    .map = map,
    .attributes = attributes,
    .layout = {natural, nullptr},
};

}  // namespace

extern const tk::Module scrollbox_module{&scrollbox_class, nullptr};
