// colordlg: GTK's colour chooser, shown by popup only; and
// iup.GetColor(x, y [, r, g, b]), which pops one up for a colour.
// VALUE is "R G B" (or "R G B A" with alpha) before and after; while the
// dialog is open it follows the colour shown (colorupdate_cb is called on
// every change) and a cancel puts the first value back. STATUS is "1" after
// OK and unset after a cancel.
#include "callback.h"
#include "dialogs.h"
#include "element.h"

#include <lua5.1/lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int byte(double v) { return static_cast<int>(std::lround(v * 255)); }

std::string color_text(const GdkRGBA& c, bool alpha) {
  char buf[32];
  if (alpha)
    std::snprintf(buf, sizeof buf, "%d %d %d %d", byte(c.red), byte(c.green), byte(c.blue),
                  byte(c.alpha));
  else
    std::snprintf(buf, sizeof buf, "%d %d %d", byte(c.red), byte(c.green), byte(c.blue));
  return buf;
}

// ALPHA (0 to 255), when set, is the alpha of VALUE.
bool alpha_of(tk::Element& e, double& a) {
  const char* v = tk::get_attribute(e, "ALPHA");
  if (!v) return false;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (end == v || n < 0 || n > 255) return false;
  a = n / 255.0;
  return true;
}

// COLORTABLE: colours separated by ";", empty ones skipped.
std::vector<GdkRGBA> color_table(const char* v) {
  std::vector<GdkRGBA> out;
  const std::string s = v ? v : "";
  size_t b = 0;
  while (b <= s.size()) {
    size_t end = s.find(';', b);
    if (end == std::string::npos) end = s.size();
    GdkRGBA c;
    if (tk::parse_color(s.substr(b, end - b).c_str(), c)) out.push_back(c);
    b = end + 1;
  }
  return out;
}

struct Open {
  tk::Element* e;
  bool alpha;
};

void on_rgba(GObject* chooser, GParamSpec*, gpointer data) {
  auto& o = *static_cast<Open*>(data);
  if (!tk::alive(o.e)) return;
  GdkRGBA c;
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &c);
  tk::set_attribute(*o.e, "VALUE", color_text(c, o.alpha).c_str());
  tk::call(*o.e, "colorupdate_cb");
}

int popup(tk::Element& e, int x, int y) {
  const char* title = tk::get_attribute(e, "TITLE");
  GtkWidget* dlg = gtk_color_chooser_dialog_new(
      title ? title : "Color", tk::parent_window(tk::get_attribute(e, "PARENTDIALOG")));
  GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dlg);
  const std::string first = tk::get_attribute(e, "VALUE") ? tk::get_attribute(e, "VALUE") : "";
  GdkRGBA c{0, 0, 0, 1};
  tk::parse_color(first.c_str(), c);
  double a = 1;
  const bool has_alpha = alpha_of(e, a);
  if (has_alpha) c.alpha = a;
  const bool alpha = has_alpha || tk::is_yes(tk::get_attribute(e, "SHOWALPHA"));
  gtk_color_chooser_set_use_alpha(chooser, alpha);
  // The palette is the COLORTABLE; without one (and without
  // SHOWCOLORTABLE) the chooser opens on its editor.
  const char* table = tk::get_attribute(e, "COLORTABLE");
  if (table) {
    std::vector<GdkRGBA> colors = color_table(table);
    gtk_color_chooser_add_palette(chooser, GTK_ORIENTATION_HORIZONTAL, 0, 0, nullptr);
    if (!colors.empty())
      gtk_color_chooser_add_palette(chooser, GTK_ORIENTATION_HORIZONTAL, 10,
                                    static_cast<int>(colors.size()), colors.data());
  } else if (!tk::is_yes(tk::get_attribute(e, "SHOWCOLORTABLE"))) {
    g_object_set(dlg, "show-editor", TRUE, nullptr);
  }
  gtk_color_chooser_set_rgba(chooser, &c);
  Open o{&e, alpha};
  g_signal_connect(dlg, "notify::rgba", G_CALLBACK(on_rgba), &o);

  const int r = tk::run_predefined(&e, GTK_DIALOG(dlg), x, y);
  g_signal_handlers_disconnect_by_data(dlg, &o);
  gtk_color_chooser_get_rgba(chooser, &c);
  gtk_widget_destroy(dlg);
  if (!tk::alive(&e)) return tk::NOERROR;
  if (r == GTK_RESPONSE_OK) {
    tk::set_attribute(e, "VALUE", color_text(c, alpha).c_str());
    if (alpha) tk::set_attribute(e, "ALPHA", std::to_string(byte(c.alpha)).c_str());
    tk::set_attribute(e, "STATUS", "1");
  } else {
    tk::set_attribute(e, "VALUE", first.empty() ? nullptr : first.c_str());
    tk::set_attribute(e, "STATUS", nullptr);
  }
  return tk::NOERROR;
}

// VALUEHEX: VALUE as "#RRGGBB".
bool set_valuehex(tk::Element& e, const char* v) {
  GdkRGBA c;
  if (v && v[0] == '#' && tk::parse_color(v, c)) tk::set_attribute(e, "VALUE", color_text(c, false).c_str());
  return false;
}

const char* get_valuehex(tk::Element& e) {
  GdkRGBA c;
  if (!tk::parse_color(tk::get_attribute(e, "VALUE"), c)) return nullptr;
  return tk::ret_printf("#%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue));
}

const tk::AttrDef attributes[] = {
    {"VALUE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"VALUEHEX", nullptr, set_valuehex, get_valuehex, tk::ATTR_NOT_MAPPED},
    {"ALPHA", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"SHOWALPHA", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"COLORTABLE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"SHOWCOLORTABLE", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"SHOWHELP", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"STATUS", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"TITLE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"PARENTDIALOG", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
};
const char* const callbacks[] = {"help_cb", "colorupdate_cb"};

const tk::ClassDef colordlg_class{
    .name = "colordlg",
    .children = tk::Children::NONE,
    .attributes = attributes,
    .callbacks = callbacks,
    .is_dialog = true,
    .popup = popup,
};

// --- iup.GetColor ------------------------------------------------------------

// Pushes the colour chosen as three numbers, or nil on cancel.
int get_color(lua_State* L, int x, int y, const int rgb[3]) {
  tk::Element* dlg = tk::create(colordlg_class);
  char value[32];
  std::snprintf(value, sizeof value, "%d %d %d", rgb[0], rgb[1], rgb[2]);
  tk::set_attribute(*dlg, "VALUE", value);
  tk::set_attribute(*dlg, "PARENTDIALOG", tk::get_global("PARENTDIALOG"));
  tk::popup(*dlg, x, y);
  GdkRGBA c;
  const bool ok = tk::alive(dlg) && tk::get_attribute(*dlg, "STATUS") &&
                  tk::parse_color(tk::get_attribute(*dlg, "VALUE"), c);
  if (tk::alive(dlg)) tk::destroy(*dlg);
  if (!ok) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushinteger(L, byte(c.red));
  lua_pushinteger(L, byte(c.green));
  lua_pushinteger(L, byte(c.blue));
  return 3;
}

int l_getcolor(lua_State* L) {
  const int x = static_cast<int>(luaL_optinteger(L, 1, tk::CENTER));
  const int y = static_cast<int>(luaL_optinteger(L, 2, tk::CENTER));
  int rgb[3];
  for (int i = 0; i < 3; ++i)
    rgb[i] = static_cast<int>(std::clamp<lua_Integer>(luaL_optinteger(L, 3 + i, 0), 0, 255));
  return get_color(L, x, y, rgb);
}

const luaL_Reg functions[] = {{"GetColor", l_getcolor}, {nullptr, nullptr}};

}  // namespace

extern const tk::Module colordlg_module{&colordlg_class, functions};
