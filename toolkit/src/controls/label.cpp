// label: a line (or lines) of text, or with SEPARATOR a line across
// (HORIZONTAL) or down (VERTICAL) that stretches along its box.
#include "element.h"

#include <string>
#include <strings.h>

namespace {

// ALIGNMENT is "horizontal:vertical" (ALEFT, ACENTER, ARIGHT and ATOP,
// ACENTER, ABOTTOM); a part left out is the default's, ALEFT:ACENTER.
void apply_alignment(tk::Element& e, const char* v) {
  if (!GTK_IS_LABEL(e.widget)) return;
  const std::string s = v ? v : "";
  const size_t colon = s.find(':');
  const std::string h = s.substr(0, colon), vert = colon == std::string::npos ? "" : s.substr(colon + 1);
  float x = 0, y = 0.5f;
  GtkJustification justify = GTK_JUSTIFY_LEFT;
  if (strcasecmp(h.c_str(), "ACENTER") == 0) {
    x = 0.5f;
    justify = GTK_JUSTIFY_CENTER;
  } else if (strcasecmp(h.c_str(), "ARIGHT") == 0) {
    x = 1;
    justify = GTK_JUSTIFY_RIGHT;
  }
  if (strcasecmp(vert.c_str(), "ATOP") == 0) y = 0;
  if (strcasecmp(vert.c_str(), "ABOTTOM") == 0) y = 1;
  GtkLabel* label = GTK_LABEL(e.widget);
  gtk_label_set_xalign(label, x);
  gtk_label_set_yalign(label, y);
  gtk_label_set_justify(label, justify);
}

void map(tk::Element& e) {
  const char* sep = tk::stored(e, "SEPARATOR");
  if (sep && strcasecmp(sep, "HORIZONTAL") == 0)
    e.widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  else if (sep && strcasecmp(sep, "VERTICAL") == 0)
    e.widget = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  else
    e.widget = gtk_label_new(nullptr);
  apply_alignment(e, tk::get_attribute(e, "ALIGNMENT"));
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

bool set_alignment(tk::Element& e, const char* v) {
  apply_alignment(e, v);
  return true;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
    {"SEPARATOR", nullptr, set_separator, nullptr, tk::ATTR_NOT_MAPPED},
    {"ALIGNMENT", "ALEFT:ACENTER", set_alignment, nullptr, tk::ATTR_DEFAULT},
};

const tk::ClassDef label_class{
    .name = "label",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
};

}  // namespace

extern const tk::Module label_module{&label_class, nullptr};
