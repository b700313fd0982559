// label: a line (or lines) of text, or with SEPARATOR a line across
// (HORIZONTAL) or down (VERTICAL) that stretches along its box.
#include "element.h"

#include <strings.h>

namespace {

void map(tk::Element& e) {
  const char* sep = tk::stored(e, "SEPARATOR");
  if (sep && strcasecmp(sep, "HORIZONTAL") == 0)
    e.widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  else if (sep && strcasecmp(sep, "VERTICAL") == 0)
    e.widget = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  else
    e.widget = gtk_label_new(nullptr);
}

bool set_title(tk::Element& e, const char* v) {
  if (GTK_IS_LABEL(e.widget)) gtk_label_set_text(GTK_LABEL(e.widget), v ? v : "");
  return true;
}

// Creation only. A separator stretches along its line, without making its
// box expand (the FREE forms of EXPAND).
bool set_separator(tk::Element& e, const char* v) {
  if (e.is_mapped) return false;
  if (!tk::stored(e, "EXPAND") && v) {
    if (strcasecmp(v, "HORIZONTAL") == 0) e.attrs["EXPAND"] = "HORIZONTALFREE";
    if (strcasecmp(v, "VERTICAL") == 0) e.attrs["EXPAND"] = "VERTICALFREE";
  }
  return true;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
    {"SEPARATOR", nullptr, set_separator, nullptr, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef label_class{
    .name = "label",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
};

}  // namespace

extern const tk::Module label_module{&label_class, nullptr};
