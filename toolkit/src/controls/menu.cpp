// menu, item, submenu and separator. A menu that a dialog's MENU names is
// that dialog's menu bar; a menu inside a submenu drops down from it.
#include "binding.h"
#include "callback.h"
#include "dialogs.h"
#include "element.h"

#include <cstring>
#include <string>

namespace {

// --- menu ----------------------------------------------------------------

// The top menu is a menu bar, which the dialog packs (it is the widget);
// a submenu's menu only holds the items (the client), and the submenu's
// item shows it.
void menu_map(tk::Element& e) {
  if (!e.parent) {
    e.widget = e.client = gtk_menu_bar_new();
    return;
  }
  e.client = gtk_menu_new();
  if (e.parent->widget && GTK_IS_MENU_ITEM(e.parent->widget))
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(e.parent->widget), e.client);
}

void menu_unmap(tk::Element& e) {
  if (e.client && !e.widget) gtk_widget_destroy(e.client);
}

// --- item and submenu ----------------------------------------------------

// Both show their TITLE in a box of two labels: the text with its
// mnemonic, and at the right whatever follows a tab (a shortcut's name).
// An item is a check item, whose mark shows while VALUE is ON.
GtkWidget* titled_item(GtkWidget* item) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* text = gtk_label_new(nullptr);
  GtkWidget* hint = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_widget_set_hexpand(text, TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(text), item);
  gtk_style_context_add_class(gtk_widget_get_style_context(hint), "accelerator");
  gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(box), hint, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  gtk_widget_show_all(box);
  return item;
}

bool set_title(tk::Element& e, const char* v) {
  GList* labels = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(e.widget))));
  const char* tab = v ? std::strchr(v, '\t') : nullptr;
  const std::string text =
      v ? std::string(v, tab ? static_cast<size_t>(tab - v) : std::strlen(v)) : "";
  gtk_label_set_text_with_mnemonic(GTK_LABEL(labels->data), tk::gtk_mnemonic(text.c_str()).c_str());
  gtk_label_set_text(GTK_LABEL(labels->next->data), tab ? tab + 1 : "");
  g_list_free(labels);
  return true;
}

// Shows VALUE's mark without a toggled signal.
void show_value(tk::Element& e) {
  GtkCheckMenuItem* c = GTK_CHECK_MENU_ITEM(e.widget);
  const bool on = tk::is_yes(tk::stored(e, "VALUE"));
  if (gtk_check_menu_item_get_active(c) == on) return;
  g_object_set_data(G_OBJECT(c), "tk-setting", c);
  gtk_check_menu_item_set_active(c, on);
  g_object_set_data(G_OBJECT(c), "tk-setting", nullptr);
}

// GTK turns the mark over on every activation; the toolkit does so only
// with AUTOTOGGLE=YES, and the action runs once VALUE is as it will stay.
void on_activate(GtkMenuItem* w, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  if (g_object_get_data(G_OBJECT(w), "tk-setting")) return;
  if (tk::is_yes(tk::get_attribute(e, "AUTOTOGGLE")))
    e.attrs["VALUE"] = tk::is_yes(tk::stored(e, "VALUE")) ? "OFF" : "ON";
  show_value(e);
  tk::call(e, "action");
}

// GTK draws an empty box for a check item that is off; with HIDEMARK (the
// default here) such an item shows nothing there, as a plain item.
void hide_mark(GtkWidget* item, bool hide) {
  static GtkCssProvider* css = nullptr;
  if (!css) {
    css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css,
        "menuitem.tk-hidemark check:not(:checked) { -gtk-icon-source: none; background: none; "
        "border-color: transparent; box-shadow: none; }",
        -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  GtkStyleContext* ctx = gtk_widget_get_style_context(item);
  if (hide)
    gtk_style_context_add_class(ctx, "tk-hidemark");
  else
    gtk_style_context_remove_class(ctx, "tk-hidemark");
}

void item_map(tk::Element& e) {
  e.widget = titled_item(gtk_check_menu_item_new());
  const char* hide = tk::stored(e, "HIDEMARK");
  hide_mark(e.widget, !hide || tk::is_yes(hide));
  show_value(e);
  g_signal_connect(e.widget, "activate", G_CALLBACK(on_activate), &e);
}

bool set_hidemark(tk::Element& e, const char* v) {
  hide_mark(e.widget, !v || tk::is_yes(v));
  return true;
}

void submenu_map(tk::Element& e) { e.widget = titled_item(gtk_menu_item_new()); }

bool set_value(tk::Element& e, const char* v) {
  e.attrs["VALUE"] = tk::is_yes(v) ? "ON" : "OFF";
  if (e.widget) show_value(e);
  return false;
}

void separator_map(tk::Element& e) { e.widget = gtk_separator_menu_item_new(); }

const tk::AttrDef title_attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
};
const tk::AttrDef item_attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
    {"VALUE", "OFF", set_value, nullptr, tk::ATTR_NOT_MAPPED},
    {"AUTOTOGGLE", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"HIDEMARK", "YES", set_hidemark, nullptr, tk::ATTR_DEFAULT},
};
const char* const item_callbacks[] = {"action"};

const tk::ClassDef menu_class{
    .name = "menu",
    .children = tk::Children::MANY,
    .map = menu_map,
    .unmap = menu_unmap,
    .is_menu = true,
};
const tk::ClassDef item_class{
    .name = "item",
    .children = tk::Children::NONE,
    .map = item_map,
    .attributes = item_attributes,
    .callbacks = item_callbacks,
};
const tk::ClassDef submenu_class{
    .name = "submenu",
    .children = tk::Children::ONE,
    .map = submenu_map,
    .attributes = title_attributes,
};
const tk::ClassDef separator_class{
    .name = "separator",
    .children = tk::Children::NONE,
    .map = separator_map,
};

// --- iup.menu{...} ---------------------------------------------------------

// Besides elements, the binding's menu takes its children in a short form:
// {"title"} is an item, {"title", menu} a submenu and {} a separator, each
// with further fields as attributes ({"Open"; active = "NO"}).

bool is_menu_entry(const tk::Element* c) {
  return c && !c->parent &&
         (c->cls == &item_class || c->cls == &submenu_class || c->cls == &separator_class);
}

// Checks the child at the top of the stack (number i of the menu).
void check_child(lua_State* L, int i) {
  const int idx = lua_gettop(L);
  if (tk::Element* c = tk::to_element(L, idx)) {
    if (!is_menu_entry(c))
      luaL_error(L, "iup.menu: child %d is not a free item, submenu or separator", i);
    return;
  }
  if (!lua_istable(L, idx)) luaL_error(L, "iup.menu: child %d is not an element or a table", i);
  lua_rawgeti(L, idx, 1);
  lua_rawgeti(L, idx, 2);
  const bool title_ok = lua_isnil(L, -2) || lua_type(L, -2) == LUA_TSTRING;
  tk::Element* sub = tk::to_element(L, -1);
  const bool menu_ok = lua_isnil(L, -1) || (sub && sub->cls == &menu_class && !sub->parent);
  if (!title_ok || !menu_ok)
    luaL_error(L, "iup.menu: child %d is not {title}, {title, menu} or {}", i);
  lua_pop(L, 2);
}

// Sets the string-keyed fields of the table at `table` on the element at
// `ud`, as the element's constructor does.
void set_fields(lua_State* L, int table, int ud) {
  lua_pushnil(L);
  while (lua_next(L, table)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      lua_pushvalue(L, -2);
      lua_pushvalue(L, -2);
      lua_settable(L, ud);
    }
    lua_pop(L, 1);
  }
}

// Makes the element of the short form at `idx` (checked) and pushes it.
tk::Element* push_short_form(lua_State* L, int idx) {
  lua_rawgeti(L, idx, 1);
  lua_rawgeti(L, idx, 2);
  tk::Element* sub = tk::to_element(L, -1);
  const bool has_title = !lua_isnil(L, -2);
  const tk::ClassDef& cls = sub ? submenu_class : has_title ? item_class : separator_class;
  tk::Element* e = tk::create(cls);
  if (sub) tk::append(*e, *sub);
  tk::push_element(L, e);
  const int ud = lua_gettop(L);
  if (has_title) {
    lua_pushliteral(L, "title");
    lua_pushvalue(L, ud - 2);
    lua_settable(L, ud);
  }
  set_fields(L, idx, ud);
  lua_replace(L, ud - 2);
  lua_settop(L, ud - 2);
  return e;
}

int l_menu(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  const int n = static_cast<int>(lua_objlen(L, 1));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 1, i);
    check_child(L, i);
    lua_pop(L, 1);
  }
  tk::Element* menu = tk::create(menu_class);
  tk::push_element(L, menu);  // 2
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 1, i);  // 3
    tk::Element* c = tk::to_element(L, 3);
    if (!c) c = push_short_form(L, 3);
    if (!tk::append(*menu, *c)) return luaL_error(L, "iup.menu: child %d cannot be appended", i);
    lua_settop(L, 2);
  }
  set_fields(L, 1, 2);
  return 1;
}

// Registered after the class's own constructor, so it takes its place.
const luaL_Reg menu_functions[] = {{"menu", l_menu}, {nullptr, nullptr}};

}  // namespace

extern const tk::Module menu_module{&menu_class, menu_functions};
extern const tk::Module item_module{&item_class, nullptr};
extern const tk::Module submenu_module{&submenu_class, nullptr};
extern const tk::Module separator_module{&separator_class, nullptr};
