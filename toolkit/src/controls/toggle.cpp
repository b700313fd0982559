// toggle: a check box with a title. VALUE is "ON" or "OFF" ("TOGGLE"
// inverts it); a click runs action(state) with 1 or 0, then
// valuechanged_cb. Setting VALUE runs neither.
#include "callback.h"
#include "element.h"

#include <strings.h>

namespace {

void on_toggled(GtkToggleButton* b, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  const bool on = gtk_toggle_button_get_active(b);
  e.attrs["VALUE"] = on ? "ON" : "OFF";
  tk::call(e, "action", {on ? 1 : 0});
  if (tk::alive(&e)) tk::call(e, "valuechanged_cb");
}

void map(tk::Element& e) {
  e.widget = gtk_check_button_new_with_label("");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(e.widget), tk::is_yes(tk::stored(e, "VALUE")));
  g_signal_connect(e.widget, "toggled", G_CALLBACK(on_toggled), &e);
}

bool set_title(tk::Element& e, const char* v) {
  gtk_button_set_label(GTK_BUTTON(e.widget), v ? v : "");
  return true;
}

// The state is kept as "ON" or "OFF" (map reads it, and a toggle mapped
// again after a detach comes back as it was).
bool set_value(tk::Element& e, const char* v) {
  const bool was = tk::is_yes(tk::stored(e, "VALUE"));
  const bool on = v && strcasecmp(v, "TOGGLE") == 0 ? !was : tk::is_yes(v);
  e.attrs["VALUE"] = on ? "ON" : "OFF";
  if (!e.widget) return false;
  GtkToggleButton* b = GTK_TOGGLE_BUTTON(e.widget);
  g_signal_handlers_block_by_func(b, reinterpret_cast<gpointer>(on_toggled), &e);
  gtk_toggle_button_set_active(b, on);
  g_signal_handlers_unblock_by_func(b, reinterpret_cast<gpointer>(on_toggled), &e);
  return false;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
    {"VALUE", "OFF", set_value, nullptr, tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"action", "valuechanged_cb"};

const tk::ClassDef toggle_class{
    .name = "toggle",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
    .callbacks = callbacks,
};

}  // namespace

extern const tk::Module toggle_module{&toggle_class, nullptr};
