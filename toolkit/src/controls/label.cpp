// label: a line (or lines) of text, an image (IMAGE before it maps, with
// IMINACTIVE), or with SEPARATOR a line across (HORIZONTAL) or down
// (VERTICAL) that stretches along its box.
#include "element.h"
#include "image.h"

#include <string>
#include <strings.h>

namespace {

// ALIGNMENT is "horizontal:vertical" (ALEFT, ACENTER, ARIGHT and ATOP,
// ACENTER, ABOTTOM); a part left out is the default's, ALEFT:ACENTER.
void apply_alignment(tk::Element& e, const char* v) {
  if (!GTK_IS_LABEL(e.widget) && !GTK_IS_IMAGE(e.widget)) return;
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
  if (GTK_IS_IMAGE(e.widget)) {  // an image keeps its size within the label's place
    auto align = [](float a) { return a == 0 ? GTK_ALIGN_START : a == 1 ? GTK_ALIGN_END : GTK_ALIGN_CENTER; };
    gtk_widget_set_halign(e.widget, align(x));
    gtk_widget_set_valign(e.widget, align(y));
    return;
  }
  GtkLabel* label = GTK_LABEL(e.widget);
  gtk_label_set_xalign(label, x);
  gtk_label_set_yalign(label, y);
  gtk_label_set_justify(label, justify);
}

// An image label shows the image for its state.
void show_image(tk::Element& e) {
  if (!GTK_IS_IMAGE(e.widget)) return;
  const bool inactive = gtk_widget_get_state_flags(e.widget) & GTK_STATE_FLAG_INSENSITIVE;
  GdkPixbuf* p = tk::state_pixbuf(e, inactive, false);
  if (gtk_image_get_pixbuf(GTK_IMAGE(e.widget)) != p) gtk_image_set_from_pixbuf(GTK_IMAGE(e.widget), p);
}

void on_state(GtkWidget*, GtkStateFlags, gpointer data) { show_image(*static_cast<tk::Element*>(data)); }

void map(tk::Element& e) {
  const char* sep = tk::stored(e, "SEPARATOR");
  if (sep && strcasecmp(sep, "HORIZONTAL") == 0) {
    e.widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  } else if (sep && strcasecmp(sep, "VERTICAL") == 0) {
    e.widget = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  } else if (tk::stored(e, "IMAGE")) {
    e.widget = tk::new_image_widget();
    g_signal_connect(e.widget, "state-flags-changed", G_CALLBACK(on_state), &e);
  } else {
    e.widget = gtk_label_new(nullptr);
  }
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
    {"IMAGE", nullptr, tk::set_image_attribute<tk::IMAGE, show_image>, nullptr, tk::ATTR_DEFAULT},
    {"IMINACTIVE", nullptr, tk::set_image_attribute<tk::IMINACTIVE, show_image>, nullptr, tk::ATTR_DEFAULT},
    {"PADDING", nullptr, tk::set_padding, nullptr, tk::ATTR_DEFAULT},
};

const tk::ClassDef label_class{
    .name = "label",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
};

}  // namespace

extern const tk::Module label_module{&label_class, nullptr};
