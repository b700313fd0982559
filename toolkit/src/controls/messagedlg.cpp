// messagedlg: the predefined message dialog, shown by popup only; after it
// closes, BUTTONRESPONSE is the number of the button pressed.
#include "dialogs.h"
#include "element.h"

#include <cstdlib>
#include <strings.h>

namespace {

GtkMessageType message_type(const char* v) {
  const struct {
    const char* name;
    GtkMessageType type;
  } types[] = {{"ERROR", GTK_MESSAGE_ERROR},
               {"WARNING", GTK_MESSAGE_WARNING},
               {"QUESTION", GTK_MESSAGE_QUESTION},
               {"INFORMATION", GTK_MESSAGE_INFO}};
  for (const auto& t : types)
    if (v && strcasecmp(v, t.name) == 0) return t.type;
  return GTK_MESSAGE_OTHER;  // MESSAGE: no icon
}

int popup(tk::Element& e, int x, int y) {
  const struct {
    const char* name;
    std::string labels[3];
  } sets[] = {{"OKCANCEL", {"_OK", "_Cancel"}},
              {"RETRYCANCEL", {"_Retry", "_Cancel"}},
              {"YESNO", {"_Yes", "_No"}},
              {"YESNOCANCEL", {"_Yes", "_No", "_Cancel"}}};
  static const std::string ok[] = {"_OK"};
  std::span<const std::string> buttons = ok;
  const char* which = tk::get_attribute(e, "BUTTONS");
  for (const auto& s : sets)
    if (which && strcasecmp(which, s.name) == 0)
      buttons = std::span<const std::string>(s.labels, s.labels[2].empty() ? 2 : 3);
  const char* def = tk::get_attribute(e, "BUTTONDEFAULT");
  const int r = tk::run_message(tk::parent_window(tk::get_attribute(e, "PARENTDIALOG")),
                                tk::get_attribute(e, "TITLE"), tk::get_attribute(e, "VALUE"),
                                nullptr, message_type(tk::get_attribute(e, "DIALOGTYPE")), buttons,
                                def ? std::atoi(def) : 1, x, y);
  if (tk::alive(&e)) tk::set_attribute(e, "BUTTONRESPONSE", r == 3 ? "3" : r == 2 ? "2" : "1");
  return tk::NOERROR;
}

const tk::AttrDef attributes[] = {
    {"DIALOGTYPE", "MESSAGE", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"BUTTONS", "OK", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"BUTTONDEFAULT", "1", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"BUTTONRESPONSE", "1", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"TITLE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"VALUE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"PARENTDIALOG", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
};

const tk::ClassDef messagedlg_class{
    .name = "messagedlg",
    .children = tk::Children::NONE,
    .attributes = attributes,
    .is_dialog = true,
    .popup = popup,
};

}  // namespace

extern const tk::Module messagedlg_module{&messagedlg_class, nullptr};
