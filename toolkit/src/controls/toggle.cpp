// toggle: a check box with a title, or inside a radio one of its radio
// buttons. VALUE is "ON" or "OFF" ("TOGGLE" inverts it); a click runs
// action(state) with 1 or 0, then valuechanged_cb (in a radio, for the
// toggle that goes off too). Setting VALUE runs neither.
#include "callback.h"
#include "element.h"
#include "radio.h"

#include <strings.h>

namespace {

// The toolkit itself is changing toggles (a radio's other toggles change
// with the one set).
int quiet = 0;

void on_toggled(GtkToggleButton* b, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  const bool on = gtk_toggle_button_get_active(b);
  e.attrs["VALUE"] = on ? "ON" : "OFF";
  if (quiet) return;
  tk::call(e, "action", {on ? 1 : 0});
  if (tk::alive(&e)) tk::call(e, "valuechanged_cb");
}

void map(tk::Element& e) {
  if (tk::Element* radio = tk::radio_of(e)) {
    GtkWidget* member = tk::radio_member(*radio, e);
    e.widget = gtk_radio_button_new_with_label_from_widget(member ? GTK_RADIO_BUTTON(member) : nullptr, "");
  } else {
    e.widget = gtk_check_button_new_with_label("");
  }
  g_signal_connect(e.widget, "toggled", G_CALLBACK(on_toggled), &e);
  ++quiet;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(e.widget), tk::is_yes(tk::stored(e, "VALUE")));
  --quiet;
  // The first radio button of a group is on by itself.
  e.attrs["VALUE"] = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(e.widget)) ? "ON" : "OFF";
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
  ++quiet;
  gtk_toggle_button_set_active(b, on);
  --quiet;
  // A radio's toggle that is on stays on until another one is.
  e.attrs["VALUE"] = gtk_toggle_button_get_active(b) ? "ON" : "OFF";
  return false;
}

const char* get_radio(tk::Element& e) {
  if (!e.is_mapped) return nullptr;
  return tk::radio_of(e) ? "YES" : "NO";
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
    {"VALUE", "OFF", set_value, nullptr, tk::ATTR_NOT_MAPPED},
    {"RADIO", nullptr, nullptr, get_radio, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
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
