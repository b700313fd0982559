// button: a push button with a text, an image (IMAGE, with IMINACTIVE and
// IMPRESS) or both; `action` when it is pressed.
#include "callback.h"
#include "element.h"
#include "image.h"

#include <strings.h>

namespace {

void on_clicked(GtkButton*, gpointer data) {
  tk::call(*static_cast<tk::Element*>(data), "action");
}

// The image for the button's state: pressed, inactive or neither.
void show_image(tk::Element& e) {
  GtkButton* b = GTK_BUTTON(e.widget);
  const GtkStateFlags f = gtk_widget_get_state_flags(e.widget);
  GdkPixbuf* p = tk::state_pixbuf(e, f & GTK_STATE_FLAG_INSENSITIVE, f & GTK_STATE_FLAG_ACTIVE);
  GtkWidget* img = gtk_button_get_image(b);
  if (!p) {
    if (img) gtk_button_set_image(b, nullptr);
    return;
  }
  if (!img) {
    img = tk::new_image_widget();
    gtk_button_set_image(b, img);
    gtk_button_set_always_show_image(b, TRUE);
  }
  if (gtk_image_get_pixbuf(GTK_IMAGE(img)) != p) gtk_image_set_from_pixbuf(GTK_IMAGE(img), p);
}

void on_state(GtkWidget*, GtkStateFlags, gpointer data) { show_image(*static_cast<tk::Element*>(data)); }

void map(tk::Element& e) {
  e.widget = gtk_button_new();
  g_signal_connect(e.widget, "clicked", G_CALLBACK(on_clicked), &e);
  g_signal_connect(e.widget, "state-flags-changed", G_CALLBACK(on_state), &e);
}

bool set_title(tk::Element& e, const char* v) {
  // No text at all beside an image, not an empty one.
  gtk_button_set_label(GTK_BUTTON(e.widget), v && *v ? v : nullptr);
  return true;
}

bool set_imageposition(tk::Element& e, const char* v) {
  GtkPositionType p = GTK_POS_LEFT;
  if (v && strcasecmp(v, "RIGHT") == 0) p = GTK_POS_RIGHT;
  if (v && strcasecmp(v, "TOP") == 0) p = GTK_POS_TOP;
  if (v && strcasecmp(v, "BOTTOM") == 0) p = GTK_POS_BOTTOM;
  gtk_button_set_image_position(GTK_BUTTON(e.widget), p);
  return true;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
    {"IMAGE", nullptr, tk::set_image_attribute<tk::IMAGE, show_image>, nullptr, tk::ATTR_DEFAULT},
    {"IMINACTIVE", nullptr, tk::set_image_attribute<tk::IMINACTIVE, show_image>, nullptr, tk::ATTR_DEFAULT},
    {"IMPRESS", nullptr, tk::set_image_attribute<tk::IMPRESS, show_image>, nullptr, tk::ATTR_DEFAULT},
    {"IMAGEPOSITION", "LEFT", set_imageposition, nullptr, tk::ATTR_DEFAULT},
    {"PADDING", nullptr, tk::set_padding, nullptr, tk::ATTR_DEFAULT},
};
const char* const callbacks[] = {"action"};

const tk::ClassDef button_class{
    .name = "button",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
    .callbacks = callbacks,
};

}  // namespace

extern const tk::Module button_module{&button_class, nullptr};
