// iup.Message(title, text): a modal message box with an OK button.
#include "element.h"

#include <lua5.1/lua.hpp>

namespace tk {

void message_box(const char* title, const char* text, const char* detail, GtkMessageType type) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type,
                                          GTK_BUTTONS_OK, "%s", text);
  if (detail) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail);
  gtk_window_set_title(GTK_WINDOW(box), title);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace tk

namespace {

int message(lua_State* L) {
  const char* title = luaL_checkstring(L, 1);
  const char* text = luaL_checkstring(L, 2);
  tk::message_box(title, text, nullptr, GTK_MESSAGE_INFO);
  return 0;
}

const luaL_Reg functions[] = {{"Message", message}, {nullptr, nullptr}};

}  // namespace

extern const tk::Module message_module{nullptr, functions};
