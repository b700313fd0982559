// button: a push button with a text; `action` when it is pressed.
#include "callback.h"
#include "element.h"

namespace {

void on_clicked(GtkButton*, gpointer data) {
  tk::call(*static_cast<tk::Element*>(data), "action");
}

void map(tk::Element& e) {
  e.widget = gtk_button_new_with_label("");
  g_signal_connect(e.widget, "clicked", G_CALLBACK(on_clicked), &e);
}

bool set_title(tk::Element& e, const char* v) {
  gtk_button_set_label(GTK_BUTTON(e.widget), v ? v : "");
  return true;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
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
