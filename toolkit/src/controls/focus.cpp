// iup.SetFocus and iup.GetFocus: the keyboard focus, as GTK keeps it in the
// active window.
#include "binding.h"
#include "element.h"

namespace {

// The element whose widget has the focus in the active window (the dialog
// itself when no widget of it has), or null.
tk::Element* focused() {
  tk::Element* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !found; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (!gtk_window_is_active(w)) continue;
    found = tk::element_of(gtk_window_get_focus(w));
    if (!found) found = tk::element_of(GTK_WIDGET(w));
  }
  g_list_free(windows);
  return found;
}

// Only a mapped, visible and active element takes the focus; a control
// whose widget cannot have it passes it to the first inner widget that can.
int set_focus(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  tk::Element* before = focused();
  GtkWidget* w = e->widget;
  if (e->is_mapped && w && tk::visible_in_tree(*e) && gtk_widget_is_sensitive(w)) {
    if (e->cls->is_dialog)
      gtk_window_present(GTK_WINDOW(w));
    else if (gtk_widget_get_can_focus(w))
      gtk_widget_grab_focus(w);
    else
      gtk_widget_child_focus(w, GTK_DIR_TAB_FORWARD);
  }
  tk::push_element(L, before);
  return 1;
}

int get_focus(lua_State* L) {
  tk::push_element(L, focused());
  return 1;
}

const luaL_Reg functions[] = {
    {"SetFocus", set_focus},
    {"GetFocus", get_focus},
    {nullptr, nullptr},
};

}  // namespace

extern const tk::Module focus_module{nullptr, functions};
