// link: a label whose TITLE is underlined and clickable, with the hand
// pointer over it. A click calls action(url).
#include "callback.h"
#include "element.h"

#include <string>

namespace {

using tk::Element;

void show(Element& e) {
  const char* title = tk::get_attribute(e, "TITLE");
  const char* url = tk::get_attribute(e, "URL");
  gchar* t = g_markup_escape_text(title ? title : "", -1);
  gchar* u = g_markup_escape_text(url ? url : "", -1);
  const std::string markup = std::string("<a href=\"") + u + "\">" + t + "</a>";
  g_free(t);
  g_free(u);
  gtk_label_set_markup(GTK_LABEL(e.widget), markup.c_str());
}

gboolean on_activate_link(GtkLabel*, gchar*, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  const std::string url = tk::get_attribute(e, "URL") ? tk::get_attribute(e, "URL") : "";
  // Without an action, or with DEFAULT, the toolkit would call iup.Help,
  // which runs no browser here (controls/system.cpp): nothing more happens.
  tk::call(e, "action", {url.c_str()});
  return TRUE;
}

void map(Element& e) {
  e.widget = gtk_label_new(nullptr);
  g_signal_connect(e.widget, "activate-link", G_CALLBACK(on_activate_link), &e);
  show(e);
}

bool set_title(Element& e, const char* v) {
  tk::keep(e, "TITLE", v);
  show(e);
  return false;
}

bool set_url(Element& e, const char* v) {
  tk::keep(e, "URL", v);
  show(e);
  return false;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
    {"URL", "YES", set_url, nullptr, tk::ATTR_DEFAULT},
};
const char* const callbacks[] = {"action"};

const tk::ClassDef link_class{
    .name = "link",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
    .callbacks = callbacks,
};

}  // namespace

extern const tk::Module link_module{&link_class, nullptr};
