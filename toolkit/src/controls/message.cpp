// Modal message boxes: iup.Message(title, text) with an OK button and
// iup.Alarm(title, text, b1 [, b2 [, b3]]) with up to three buttons of its
// own. Both use the global PARENTDIALOG as their parent when it names a
// dialog.
#include "callback.h"
#include "dialogs.h"
#include "element.h"

#include <lua5.1/lua.hpp>

namespace tk {

std::string gtk_mnemonic(const char* title) {
  std::string s;
  for (const char* p = title ? title : ""; *p; ++p) {
    if (*p == '&') {
      if (p[1] == '&') {
        s += '&';
        ++p;
      } else {
        s += '_';
      }
    } else if (*p == '_') {
      s += "__";
    } else {
      s += *p;
    }
  }
  return s;
}

void place_predefined(GtkWindow* w, int x, int y) {
  const bool special_x = x >= CENTERPARENT && x <= CENTER;
  const bool special_y = y >= CENTERPARENT && y <= CENTER;
  if (!special_x && !special_y) {
    gtk_window_move(w, x, y);
  } else if (x == MOUSEPOS && y == MOUSEPOS) {
    gtk_window_set_position(w, GTK_WIN_POS_MOUSE);
  } else {
    gtk_window_set_position(
        w, gtk_window_get_transient_for(w) ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  }
}

int run_message(GtkWindow* parent, const char* title, const char* text, const char* detail,
                GtkMessageType type, std::span<const std::string> buttons, int default_button,
                int x, int y) {
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                          text ? text : "");
  if (detail) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail);
  gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
  // GTK 3 message boxes show no icon of their own; the type asks for one.
  const char* icon = type == GTK_MESSAGE_ERROR      ? "dialog-error"
                     : type == GTK_MESSAGE_WARNING  ? "dialog-warning"
                     : type == GTK_MESSAGE_QUESTION ? "dialog-question"
                     : type == GTK_MESSAGE_INFO     ? "dialog-information"
                                                    : nullptr;
  GtkWidget* row =
      gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box)));
  if (icon && GTK_IS_BOX(row)) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), image, 0);
    gtk_widget_show(image);
  }
  // Empty labels are buttons that are not there; the others keep their number.
  int last = 1;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (!buttons[i].empty()) {
      last = static_cast<int>(i) + 1;
      gtk_dialog_add_button(GTK_DIALOG(box), buttons[i].c_str(), last);
    }
  if (default_button >= 1 && default_button <= last)
    gtk_dialog_set_default_response(GTK_DIALOG(box), default_button);
  place_predefined(GTK_WINDOW(box), x, y);
  const int r = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return r >= 1 && r <= last ? r : last;
}

namespace {

struct Predefined {
  Element* e;
  int response = GTK_RESPONSE_NONE;
};

void on_response(GtkDialog*, int r, gpointer data) {
  auto& p = *static_cast<Predefined*>(data);
  if (r != GTK_RESPONSE_HELP) {
    if (p.response != GTK_RESPONSE_NONE) return;  // answered already
    p.response = r;
    exit_loop();
  } else if (alive(p.e)) {
    call(*p.e, "help_cb");  // a CLOSE ends the loop: the dialog is cancelled
  }
}

// Esc and the window manager's close: an answer, and the window stays
// (destroying it is the caller's).
gboolean on_delete(GtkWidget* dlg, GdkEvent*, gpointer data) {
  on_response(GTK_DIALOG(dlg), GTK_RESPONSE_DELETE_EVENT, data);
  return TRUE;
}

}  // namespace

// The dialog runs in a loop of the toolkit's own (not gtk_dialog_run's), so
// that CLOSE from its callbacks and iup.ExitLoop end it and nothing more.
int run_predefined(Element* e, GtkDialog* dlg, int x, int y) {
  if (e && (has_callback(*e, "help_cb") || is_yes(get_attribute(*e, "SHOWHELP"))))
    gtk_dialog_add_button(dlg, "_Help", GTK_RESPONSE_HELP);
  place_predefined(GTK_WINDOW(dlg), x, y);
  Predefined p{e};
  g_signal_connect(dlg, "response", G_CALLBACK(on_response), &p);
  g_signal_connect(dlg, "delete-event", G_CALLBACK(on_delete), &p);
  gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
  gtk_window_present(GTK_WINDOW(dlg));
  main_loop();
  g_signal_handlers_disconnect_by_data(dlg, &p);
  gtk_widget_hide(GTK_WIDGET(dlg));
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(dlg)));
  return p.response == GTK_RESPONSE_NONE ? GTK_RESPONSE_CANCEL : p.response;
}

void message_box(const char* title, const char* text, const char* detail, GtkMessageType type) {
  const std::string ok[] = {"_OK"};
  run_message(parent_window(get_global("PARENTDIALOG")), title, text, detail, type, ok, 1, CENTER,
              CENTER);
}

}  // namespace tk

namespace {

int alarm_box(const char* title, const char* text, const char* const labels[3]) {
  std::string buttons[3];
  for (int i = 0; i < 3; ++i)
    if (labels[i]) buttons[i] = tk::gtk_mnemonic(labels[i]);
  // Enter is the first button's; Esc and closing the box the last one's.
  return tk::run_message(tk::parent_window(tk::get_global("PARENTDIALOG")), title, text, nullptr,
                         GTK_MESSAGE_OTHER, buttons, 1, tk::CENTER, tk::CENTER);
}

int message(lua_State* L) {
  const char* title = luaL_checkstring(L, 1);
  const char* text = luaL_checkstring(L, 2);
  tk::message_box(title, text, nullptr, GTK_MESSAGE_INFO);
  return 0;
}

// The number of the button pressed, or 0 without a first button.
int alarm(lua_State* L) {
  const char* title = luaL_checkstring(L, 1);
  const char* text = luaL_checkstring(L, 2);
  const char* const labels[3] = {luaL_optstring(L, 3, nullptr), luaL_optstring(L, 4, nullptr),
                                 luaL_optstring(L, 5, nullptr)};
  lua_pushinteger(L, labels[0] ? alarm_box(title, text, labels) : 0);
  return 1;
}

const luaL_Reg functions[] = {{"Message", message}, {"Alarm", alarm}, {nullptr, nullptr}};

}  // namespace

extern const tk::Module message_module{nullptr, functions};
