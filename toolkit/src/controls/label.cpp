// label: a line (or lines) of text.
#include "element.h"

namespace {

void map(tk::Element& e) { e.widget = gtk_label_new(nullptr); }

bool set_title(tk::Element& e, const char* v) {
  gtk_label_set_text(GTK_LABEL(e.widget), v ? v : "");
  return true;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
};

const tk::ClassDef label_class{
    .name = "label",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
};

}  // namespace

extern const tk::Module label_module{&label_class, nullptr};
