// iup.ListDialog(type, title, size, list, op, max_col, max_lin, marks): a
// modal dialog with a list of `size` items to pick one (type 1) or several
// (type 2, with Ctrl and Shift) from, and OK and Cancel. Type 1 returns
// the item chosen, from 0 (op, the item selected at first, counts from 1);
// type 2 returns 1 and sets marks[i] to 1 or 0 for each item. Both return
// -1 on cancel. Enter or a double click on an item is OK.
#include "dialogs.h"
#include "element.h"

#include <lua5.1/lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void on_row_activated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer dlg) {
  gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
}

// Enter is OK, with the selection as it is (the tree view's own Enter
// would first select the cursor's item alone).
gboolean on_key(GtkWidget*, GdkEventKey* ev, gpointer dlg) {
  if (ev->keyval != GDK_KEY_Return && ev->keyval != GDK_KEY_KP_Enter && ev->keyval != GDK_KEY_ISO_Enter)
    return FALSE;
  gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
  return TRUE;
}

GtkTreePath* path_of(int i) { return gtk_tree_path_new_from_indices(i, -1); }

// Runs the dialog: `chosen` holds the selection in and out; false on cancel.
bool run_list(const char* title, const std::vector<std::string>& items, bool multiple,
              std::vector<bool>& chosen, int columns, int lines) {
  GtkWidget* dlg = gtk_dialog_new_with_buttons(
      title, tk::parent_window(tk::get_global("PARENTDIALOG")), GTK_DIALOG_DESTROY_WITH_PARENT, "_OK",
      GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
  GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
  for (const std::string& s : items) gtk_list_store_insert_with_values(store, nullptr, -1, 0, s.c_str(), -1);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                              gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr));
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  gtk_tree_selection_set_mode(sel, multiple ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_BROWSE);
  // The cursor starts on the first item chosen (moving it selects that
  // one alone, so the others are selected after).
  const auto first = std::find(chosen.begin(), chosen.end(), true);
  if (first != chosen.end()) {
    GtkTreePath* p = path_of(static_cast<int>(first - chosen.begin()));
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), p, nullptr, FALSE);
    gtk_tree_path_free(p);
  }
  for (size_t i = 0; i < chosen.size(); ++i)
    if (chosen[i]) {
      GtkTreePath* p = path_of(static_cast<int>(i));
      gtk_tree_selection_select_path(sel, p);
      gtk_tree_path_free(p);
    }
  g_signal_connect(view, "row-activated", G_CALLBACK(on_row_activated), dlg);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), dlg);

  // max_col characters wide and max_lin lines high.
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scroll), view);
  int cw, ch;
  tk::char_size_of(nullptr, cw, ch);
  gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroll), std::max(columns, 5) * cw + 8);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroll), std::max(lines, 1) * (ch + 8));
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
  gtk_container_set_border_width(GTK_CONTAINER(area), 10);
  gtk_box_pack_start(GTK_BOX(area), scroll, TRUE, TRUE, 0);
  gtk_widget_show_all(scroll);
  gtk_widget_grab_focus(view);

  const bool ok = tk::run_predefined(nullptr, GTK_DIALOG(dlg), tk::CENTER, tk::CENTER) == GTK_RESPONSE_OK;
  for (size_t i = 0; ok && i < chosen.size(); ++i) {
    GtkTreePath* p = path_of(static_cast<int>(i));
    chosen[i] = gtk_tree_selection_path_is_selected(sel, p);
    gtk_tree_path_free(p);
  }
  gtk_widget_destroy(dlg);
  return ok;
}

// Reads the arguments (all checked), runs the dialog and pushes the result.
int list_dialog(lua_State* L, bool multiple, const char* title, int size, int op, int columns, int lines) {
  std::vector<std::string> items;
  std::vector<bool> chosen(static_cast<size_t>(size), false);
  for (int i = 1; i <= size; ++i) {
    lua_rawgeti(L, 4, i);
    const char* s = lua_tostring(L, -1);
    items.push_back(s ? s : "");
    lua_pop(L, 1);
    if (multiple) {
      lua_rawgeti(L, 8, i);
      chosen[static_cast<size_t>(i - 1)] = lua_tointeger(L, -1) != 0;
      lua_pop(L, 1);
    }
  }
  if (!multiple && op >= 1 && op <= size) chosen[static_cast<size_t>(op - 1)] = true;
  if (!run_list(title, items, multiple, chosen, columns, lines)) {
    lua_pushinteger(L, -1);
    return 1;
  }
  if (multiple) {
    for (int i = 1; i <= size; ++i) {
      lua_pushinteger(L, chosen[static_cast<size_t>(i - 1)] ? 1 : 0);
      lua_rawseti(L, 8, i);
    }
    lua_pushinteger(L, 1);
    return 1;
  }
  const auto it = std::find(chosen.begin(), chosen.end(), true);
  lua_pushinteger(L, it == chosen.end() ? -1 : static_cast<lua_Integer>(it - chosen.begin()));
  return 1;
}

int l_listdialog(lua_State* L) {
  const lua_Integer type = luaL_checkinteger(L, 1);
  luaL_argcheck(L, type == 1 || type == 2, 1, "1 or 2 expected");
  const char* title = luaL_checkstring(L, 2);
  const lua_Integer size = luaL_checkinteger(L, 3);
  luaL_checktype(L, 4, LUA_TTABLE);
  luaL_argcheck(L, size >= 0 && size <= static_cast<lua_Integer>(lua_objlen(L, 4)), 3,
                "more options than the list holds");
  const lua_Integer op = luaL_optinteger(L, 5, 1);
  const lua_Integer columns = luaL_optinteger(L, 6, 0);
  const lua_Integer lines = luaL_optinteger(L, 7, 0);
  if (type == 2) luaL_checktype(L, 8, LUA_TTABLE);
  return list_dialog(L, type == 2, title, static_cast<int>(size), static_cast<int>(op),
                     static_cast<int>(std::min<lua_Integer>(columns, 1000)),
                     static_cast<int>(std::min<lua_Integer>(lines, 1000)));
}

const luaL_Reg functions[] = {{"ListDialog", l_listdialog}, {nullptr, nullptr}};

}  // namespace

extern const tk::Module listdialog_module{nullptr, functions};
