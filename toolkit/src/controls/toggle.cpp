// toggle: a check box with a title, or with IMAGE (before it maps) a button
// that stays pressed, showing IMPRESS (when set) while it is on and
// IMINACTIVE when inactive; inside a radio, one of its radio buttons.
// VALUE is "ON" or "OFF" ("TOGGLE" inverts it); a click runs action(state)
// with 1 or 0, then valuechanged_cb (in a radio, for the toggle that goes
// off too). Setting VALUE runs neither.
#include "callback.h"
#include "element.h"
#include "image.h"
#include "radio.h"

#include <strings.h>

namespace {

// The toolkit itself is changing toggles (a radio's other toggles change
// with the one set).
int quiet = 0;

bool has_image(const tk::Element& e) {
  return e.widget && GTK_IS_IMAGE(gtk_bin_get_child(GTK_BIN(e.widget)));
}

// An image toggle shows the image for its state: on (pressed), inactive or neither.
void show_image(tk::Element& e) {
  if (!has_image(e)) return;
  const bool inactive = gtk_widget_get_state_flags(e.widget) & GTK_STATE_FLAG_INSENSITIVE;
  const bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(e.widget));
  GtkImage* img = GTK_IMAGE(gtk_bin_get_child(GTK_BIN(e.widget)));
  GdkPixbuf* p = tk::state_pixbuf(e, inactive, on);
  if (gtk_image_get_pixbuf(img) != p) gtk_image_set_from_pixbuf(img, p);
}

void on_state(GtkWidget*, GtkStateFlags, gpointer data) { show_image(*static_cast<tk::Element*>(data)); }

void on_toggled(GtkToggleButton* b, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  const bool on = gtk_toggle_button_get_active(b);
  e.attrs["VALUE"] = on ? "ON" : "OFF";
  show_image(e);
  if (quiet) return;
  tk::call(e, "action", {on ? 1 : 0});
  if (tk::alive(&e)) tk::call(e, "valuechanged_cb");
}

void map(tk::Element& e) {
  const bool image = tk::stored(e, "IMAGE");
  if (tk::Element* radio = tk::radio_of(e)) {
    GtkWidget* member = tk::radio_member(*radio, e);
    GtkRadioButton* group = member ? GTK_RADIO_BUTTON(member) : nullptr;
    e.widget = image ? gtk_radio_button_new_from_widget(group) : gtk_radio_button_new_with_label_from_widget(group, "");
    if (image) gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(e.widget), FALSE);
  } else {
    e.widget = image ? gtk_toggle_button_new() : gtk_check_button_new_with_label("");
  }
  if (image) {
    gtk_container_add(GTK_CONTAINER(e.widget), tk::new_image_widget());
    gtk_widget_show_all(e.widget);
    g_signal_connect(e.widget, "state-flags-changed", G_CALLBACK(on_state), &e);
  }
  g_signal_connect(e.widget, "toggled", G_CALLBACK(on_toggled), &e);
  ++quiet;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(e.widget), tk::is_yes(tk::stored(e, "VALUE")));
  --quiet;
  // The first radio button of a group is on by itself.
  e.attrs["VALUE"] = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(e.widget)) ? "ON" : "OFF";
}

// An image toggle shows no title.
bool set_title(tk::Element& e, const char* v) {
  if (!has_image(e)) gtk_button_set_label(GTK_BUTTON(e.widget), v ? v : "");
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
  show_image(e);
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
    {"IMAGE", nullptr, tk::set_image_attribute<tk::IMAGE, show_image>, nullptr, tk::ATTR_DEFAULT},
    {"IMINACTIVE", nullptr, tk::set_image_attribute<tk::IMINACTIVE, show_image>, nullptr, tk::ATTR_DEFAULT},
    {"IMPRESS", nullptr, tk::set_image_attribute<tk::IMPRESS, show_image>, nullptr, tk::ATTR_DEFAULT},
    {"PADDING", nullptr, tk::set_padding, nullptr, tk::ATTR_DEFAULT},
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
