// fontdlg: GTK's font chooser, shown by popup only. VALUE is a FONT value
// before and after; STATUS is "1" after OK and "0" after a cancel.
#include "dialogs.h"
#include "element.h"

#include <string>

namespace {

int popup(tk::Element& e, int x, int y) {
  const char* title = tk::get_attribute(e, "TITLE");
  GtkWidget* dlg = gtk_font_chooser_dialog_new(
      title ? title : "Font", tk::parent_window(tk::get_attribute(e, "PARENTDIALOG")));
  GtkFontChooser* chooser = GTK_FONT_CHOOSER(dlg);
  // Underline and Strikeout are not the chooser's: they stay as they were.
  bool underline = false, strikeout = false;
  PangoFontDescription* first =
      tk::parse_font(tk::get_attribute(e, "VALUE") ? tk::get_attribute(e, "VALUE") : tk::default_font(),
                     &underline, &strikeout);
  gtk_font_chooser_set_font_desc(chooser, first);
  pango_font_description_free(first);
  if (const char* preview = tk::get_attribute(e, "PREVIEWTEXT"))
    gtk_font_chooser_set_preview_text(chooser, preview);

  const int r = tk::run_predefined(&e, GTK_DIALOG(dlg), x, y);
  PangoFontDescription* chosen = r == GTK_RESPONSE_OK ? gtk_font_chooser_get_font_desc(chooser) : nullptr;
  gtk_widget_destroy(dlg);
  if (tk::alive(&e)) {
    if (chosen) {
      std::string name = tk::font_name(chosen);
      // The decorations go in front of the size, with the styles.
      const size_t size_at = name.rfind(' ');
      std::string deco = std::string(underline ? " Underline" : "") + (strikeout ? " Strikeout" : "");
      name.insert(size_at, deco);
      tk::set_attribute(e, "VALUE", name.c_str());
    }
    tk::set_attribute(e, "STATUS", chosen ? "1" : "0");
  }
  if (chosen) pango_font_description_free(chosen);
  return tk::NOERROR;
}

const tk::AttrDef attributes[] = {
    {"VALUE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"PREVIEWTEXT", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"STATUS", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"TITLE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"PARENTDIALOG", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
};
const char* const callbacks[] = {"help_cb"};

const tk::ClassDef fontdlg_class{
    .name = "fontdlg",
    .children = tk::Children::NONE,
    .attributes = attributes,
    .callbacks = callbacks,
    .is_dialog = true,
    .popup = popup,
};

}  // namespace

extern const tk::Module fontdlg_module{&fontdlg_class, nullptr};
