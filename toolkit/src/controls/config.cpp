// config: variables by group and key, loaded from and saved to a file of
// "[Group]" and "Key=Value" lines; a recent-files menu and the position
// and size of dialogs kept among them. The element is never mapped.
//
// The file is APP_FILENAME when set; else, with APP_CONFIG=YES, the
// documented "<APP_PATH>.<APP_NAME>"; else the user's
// "$XDG_CONFIG_HOME/<APP_NAME>.cfg" (~/.config when XDG_CONFIG_HOME is not
// an absolute path). Load and Save return 0, or -1 when the file does not
// open, -2 when reading or writing it fails, -3 when there is no name to
// make. A file is read as far as it goes: lines that are neither a group
// nor a variable are skipped. A failed save leaves the old file whole.
// In the file a backslash, a line break and a carriage return are written
// as "\\", "\n" and "\r" ("=" and "[" in keys and "]" in groups with a
// backslash in front), so that every value reads back as it was set.
#include "binding.h"
#include "callback.h"
#include "element.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// What is read of a file at most; the rest of a larger one is left.
constexpr size_t MAX_FILE = 16 << 20;

using Keys = std::vector<std::pair<std::string, std::string>>;

// Groups and keys in the order they first came, which is the file's.
struct Config : tk::State {
  std::vector<std::pair<std::string, Keys>> groups;

  const std::string* find(const std::string& group, const std::string& key) const {
    for (const auto& [g, keys] : groups)
      if (g == group)
        for (const auto& [k, v] : keys)
          if (k == key) return &v;
    return nullptr;
  }

  void set(const std::string& group, const std::string& key, const std::string& value) {
    Keys* keys = nullptr;
    for (auto& [g, ks] : groups)
      if (g == group) keys = &ks;
    if (!keys) keys = &groups.emplace_back(group, Keys{}).second;
    for (auto& [k, v] : *keys)
      if (k == key) {
        v = value;
        return;
      }
    keys->emplace_back(key, value);
  }

  void erase(const std::string& group, const std::string& key) {
    for (auto& [g, keys] : groups)
      if (g == group)
        for (auto it = keys.begin(); it != keys.end(); ++it)
          if (it->first == key) {
            keys.erase(it);
            return;
          }
  }
};

Config& config(tk::Element& e) { return e.state_as<Config>(); }

// --- The file ----------------------------------------------------------------

enum : int { OK = 0, CANNOT_OPEN = -1, CANNOT_ACCESS = -2, NO_NAME = -3 };

bool file_name(tk::Element& e, std::string& out) {
  if (const char* f = tk::get_attribute(e, "APP_FILENAME"); f && *f) {
    out = f;
    return true;
  }
  const char* name = tk::get_attribute(e, "APP_NAME");
  if (!name || !*name) return false;
  if (tk::is_yes(tk::get_attribute(e, "APP_CONFIG"))) {
    const char* path = tk::get_attribute(e, "APP_PATH");
    if (!path || !*path) return false;
    out = std::string(path) + "." + name;
    return true;
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/')
    out = xdg;
  else if (home && *home)
    out = std::string(home) + "/.config";
  else
    return false;
  out += "/" + std::string(name) + ".cfg";
  return true;
}

// `specials` are written with a backslash in front, as are the backslash
// itself and the line breaks.
std::string escape(const std::string& s, const char* specials) {
  std::string out;
  for (const char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\' || (c && std::strchr(specials, c)))
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

// Undoes escape; a backslash before anything else stays as it is.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (s[i] == '\\' && std::strchr("\\nr=[]", next) && next) {
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The position of the first c in s that no backslash escapes, or npos.
size_t unescaped(const std::string& s, char c, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == c) return i;
  }
  return std::string::npos;
}

void parse(Config& c, const std::string& text) {
  std::string group;
  size_t b = 0;
  while (b < text.size()) {
    size_t end = text.find('\n', b);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(b, end - b);
    b = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '[') {
      const size_t close = unescaped(line, ']', 1);
      if (close != std::string::npos) group = unescape(line.substr(1, close - 1));
      continue;
    }
    const size_t eq = unescaped(line, '=');
    if (eq != std::string::npos) c.set(group, unescape(line.substr(0, eq)), unescape(line.substr(eq + 1)));
  }
}

std::string serialize(const Config& c) {
  std::string out;
  // Variables of the empty group come first, before any group line.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [g, keys] : c.groups) {
      if ((pass == 0) != g.empty() || keys.empty()) continue;
      if (!g.empty()) out += (out.empty() ? "[" : "\n[") + escape(g, "]") + "]\n";
      for (const auto& [k, v] : keys) out += escape(k, "=[") + "=" + escape(v, "") + "\n";
    }
  return out;
}

// Reads at most MAX_FILE bytes of path. Only a regular file is read: a
// named pipe would keep the program waiting.
int read_file(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return CANNOT_OPEN;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return CANNOT_OPEN;
  }
  text.assign(std::min(static_cast<size_t>(info.st_size), MAX_FILE), '\0');
  size_t done = 0;
  bool failed = false;
  while (done < text.size()) {
    const ssize_t got = read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    failed = got < 0;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  text.resize(done);  // a file that shrank meanwhile is read as far as it goes
  return failed ? CANNOT_ACCESS : OK;
}

int load(tk::Element& e) {
  std::string path;
  if (!file_name(e, path)) return NO_NAME;
  tk::set_attribute(e, "FILENAME", path.c_str());
  std::string text;
  const int r = read_file(path, text);
  if (r == OK) parse(config(e), text);
  return r;
}

int save(tk::Element& e) {
  std::string path;
  if (!file_name(e, path)) return NO_NAME;
  tk::set_attribute(e, "FILENAME", path.c_str());
  // The user's configuration folder may not be there yet.
  if (!tk::get_attribute(e, "APP_FILENAME") && !tk::is_yes(tk::get_attribute(e, "APP_CONFIG"))) {
    gchar* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
  }
  // Only a regular file is replaced: not a folder, a named pipe or a device.
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return CANNOT_OPEN;
  const std::string text = serialize(config(e));
  // A new file beside the old one, synced and renamed over it, so a failed
  // save leaves the old file whole. Under a file size limit the write
  // must fail, not end the program.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  const bool ignored = sigaction(SIGXFSZ, &ignore, &old) == 0;
  GError* error = nullptr;
  const bool saved = g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                              G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
  if (ignored) sigaction(SIGXFSZ, &old, nullptr);
  if (saved) return OK;
  // The new file could be made but not filled: writing failed; otherwise
  // the folder or the file could not be opened.
  const bool write_failed = error->domain == G_FILE_ERROR &&
                            (error->code == G_FILE_ERROR_NOSPC || error->code == G_FILE_ERROR_FAILED ||
                             error->code == G_FILE_ERROR_IO);
  g_error_free(error);
  return write_failed ? CANNOT_ACCESS : CANNOT_OPEN;
}

// --- Values ------------------------------------------------------------------

// The shortest decimal form that reads back as the same number.
std::string number_text(double v) {
  char buf[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

enum class Kind { ANY, STR, INT, DOUBLE };

// The key of a variable of the id form ("File" and 3 make "File3").
std::string key_arg(lua_State* L, bool id) {
  std::string key = luaL_checkstring(L, 3);
  if (id) key += std::to_string(luaL_checkinteger(L, 4));
  return key;
}

// SetVariable and its forms: (ih, group, key, [id,] value); a nil value
// removes the variable. The generic form takes the id when given five
// arguments.
template <Kind kind, bool id>
int l_set(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const char* group = luaL_checkstring(L, 2);
  const bool with_id = id || (kind == Kind::ANY && lua_gettop(L) >= 5);
  luaL_checkstring(L, 3);
  if (with_id) luaL_checkinteger(L, 4);
  const int v = with_id ? 5 : 4;
  if (kind == Kind::INT) luaL_checkinteger(L, v);
  if (kind == Kind::DOUBLE) luaL_checknumber(L, v);
  if (kind == Kind::ANY && !lua_isnoneornil(L, v) && !lua_isstring(L, v)) luaL_typerror(L, v, "string or number");
  if (kind == Kind::STR) luaL_optstring(L, v, nullptr);
  // Checked: nothing below raises an error.
  Config& c = config(*e);
  const std::string key = key_arg(L, with_id);
  if (lua_isnoneornil(L, v))
    c.erase(group, key);
  else if (lua_type(L, v) == LUA_TNUMBER && kind != Kind::STR)
    c.set(group, key, kind == Kind::INT ? std::to_string(lua_tointeger(L, v)) : number_text(lua_tonumber(L, v)));
  else
    c.set(group, key, lua_tostring(L, v));
  return 0;
}

// GetVariable and its forms: (ih, group, key, [id,] [def]). A string (or
// nil), an integer or a number; a missing variable, or one that is not a
// number for the numeric forms, gives def (nil, 0).
template <Kind kind, bool id, bool def>
int l_get(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const char* group = luaL_checkstring(L, 2);
  luaL_checkstring(L, 3);
  const bool with_id = id || (kind == Kind::ANY && lua_gettop(L) >= (def ? 5 : 4));
  if (with_id) luaL_checkinteger(L, 4);
  const int d = with_id ? 5 : 4;
  if (def && kind == Kind::INT) luaL_checkinteger(L, d);
  if (def && kind == Kind::DOUBLE) luaL_checknumber(L, d);
  if (def && kind == Kind::STR) luaL_optstring(L, d, nullptr);
  const std::string* value = config(*e).find(group, key_arg(L, with_id));
  if (kind == Kind::INT || kind == Kind::DOUBLE) {
    char* end = nullptr;
    const char* s = value ? value->c_str() : "";
    const double n = kind == Kind::INT ? static_cast<double>(std::strtoll(s, &end, 10)) : std::strtod(s, &end);
    const bool number = value && end != s;
    if (kind == Kind::INT)
      lua_pushinteger(L, number ? static_cast<lua_Integer>(n) : def ? lua_tointeger(L, d) : 0);
    else
      lua_pushnumber(L, number ? n : def ? lua_tonumber(L, d) : 0);
  } else if (value) {
    lua_pushlstring(L, value->data(), value->size());
  } else if (def) {
    lua_pushvalue(L, d);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int l_load(lua_State* L) {
  const int r = load(*tk::check_element(L, 1));
  lua_pushinteger(L, r);
  return 1;
}

int l_save(lua_State* L) {
  const int r = save(*tk::check_element(L, 1));
  lua_pushinteger(L, r);
  return 1;
}

// --- Recent files --------------------------------------------------------------

const char* recent_group(tk::Element& e) {
  const char* g = tk::get_attribute(e, "RECENTNAME");
  return g && *g ? g : "Recent";
}

// A recent file's item: the config's TITLE is the file while recent_cb runs.
int on_recent(lua_State* L) {
  auto* cfg = static_cast<tk::Element*>(lua_touserdata(L, lua_upvalueindex(1)));
  tk::Element* item = tk::check_element(L, 1);
  if (!tk::alive(cfg)) return 0;
  const std::string file = tk::get_attribute(*item, "TITLE") ? tk::get_attribute(*item, "TITLE") : "";
  tk::set_attribute(*cfg, "TITLE", file.c_str());
  const int r = tk::call(*cfg, "recent_cb");
  if (tk::alive(cfg)) tk::set_attribute(*cfg, "TITLE", nullptr);
  lua_pushinteger(L, r);
  return 1;
}

// The menu lists File1, File2, ... of the recent group, one item each.
void fill_recent_menu(tk::Element& cfg) {
  const char* name = tk::get_attribute(cfg, "RECENTMENU");
  tk::Element* menu = name ? tk::by_name(name) : nullptr;
  if (!menu) return;
  while (!menu->children.empty()) tk::destroy(*menu->children.back());
  const tk::ClassDef* item_class = tk::find_class("item");
  const int max = std::atoi(tk::get_attribute(cfg, "RECENTMAX"));
  for (int i = 1; i <= max; ++i) {
    const std::string* file = config(cfg).find(recent_group(cfg), "File" + std::to_string(i));
    if (!file) break;
    tk::Element* item = tk::create(*item_class);
    tk::set_attribute(*item, "TITLE", file->c_str());
    tk::set_native_callback(*item, "action", on_recent, &cfg);
    tk::append(*menu, *item);
  }
}

// RecentInit(ih, menu, max_recent)
int l_recentinit(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  tk::Element* menu = tk::check_element(L, 2);
  luaL_argcheck(L, std::strcmp(menu->cls->name, "menu") == 0, 2, "menu expected");
  const lua_Integer max = luaL_checkinteger(L, 3);
  tk::set_attribute(*e, "RECENTMENU", tk::name_of(*menu));
  tk::set_attribute(*e, "RECENTMAX", std::to_string(std::max<lua_Integer>(max, 0)).c_str());
  fill_recent_menu(*e);
  return 0;
}

// RecentUpdate(ih, filename): the file goes to the top of the list.
int l_recentupdate(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  const char* file = luaL_checkstring(L, 2);
  Config& c = config(*e);
  const std::string group = recent_group(*e);
  const int max = std::atoi(tk::get_attribute(*e, "RECENTMAX"));
  std::vector<std::string> files{file};
  for (int i = 1; i <= max; ++i) {
    const std::string* f = c.find(group, "File" + std::to_string(i));
    if (!f) break;
    if (*f != file && static_cast<int>(files.size()) < max) files.push_back(*f);
  }
  for (int i = 1; i <= max; ++i) {
    const std::string key = "File" + std::to_string(i);
    if (i <= static_cast<int>(files.size()))
      c.set(group, key, files[static_cast<size_t>(i - 1)]);
    else
      c.erase(group, key);
  }
  fill_recent_menu(*e);
  return 0;
}

// --- Dialog position and size ------------------------------------------------------

int int_of(Config& c, const char* group, const char* key, int def) {
  const std::string* v = c.find(group, key);
  char* end = nullptr;
  const long n = v ? std::strtol(v->c_str(), &end, 10) : 0;
  return v && end != v->c_str() ? static_cast<int>(n) : def;
}

// DialogShow(ih, dialog, name): shows the dialog where it was, as large as
// it was (when it can be resized), and maximized when it was or when it is
// shown for the first time ever (a stored Maximized of 0 prevents that).
int l_dialogshow(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  tk::Element* dlg = tk::check_element(L, 2);
  const char* name = luaL_checkstring(L, 3);
  luaL_argcheck(L, dlg->cls->is_dialog && !dlg->cls->popup, 2, "dialog expected");
  if (dlg->shown) {
    tk::show_xy(*dlg, tk::CURRENT, tk::CURRENT);
    return 0;
  }
  Config& c = config(*e);
  const int x = int_of(c, name, "X", tk::CURRENT), y = int_of(c, name, "Y", tk::CURRENT);
  const bool resizable = tk::is_yes(tk::get_attribute(*dlg, "RESIZE"));
  const int w = int_of(c, name, "Width", 0), h = int_of(c, name, "Height", 0);
  if (resizable && w > 0 && h > 0) tk::set_attribute(*dlg, "RASTERSIZE", tk::ret_printf("%dx%d", w, h));
  tk::show_xy(*dlg, x, y);
  if (tk::alive(dlg) && dlg->widget && resizable && int_of(c, name, "Maximized", 1))
    gtk_window_maximize(GTK_WINDOW(dlg->widget));
  return 0;
}

// DialogClosed(ih, dialog, name): keeps X, Y, Width, Height and Maximized;
// a maximized dialog keeps the place and size it had before.
int l_dialogclosed(lua_State* L) {
  tk::Element* e = tk::check_element(L, 1);
  tk::Element* dlg = tk::check_element(L, 2);
  const char* name = luaL_checkstring(L, 3);
  luaL_argcheck(L, dlg->cls->is_dialog, 2, "dialog expected");
  if (!dlg->widget || !GTK_IS_WINDOW(dlg->widget)) return 0;
  GtkWindow* w = GTK_WINDOW(dlg->widget);
  Config& c = config(*e);
  const bool maximized = gtk_window_is_maximized(w);
  c.set(name, "Maximized", maximized ? "1" : "0");
  if (maximized) return 0;
  int x, y, width, height;
  gtk_window_get_position(w, &x, &y);
  gtk_window_get_size(w, &width, &height);
  c.set(name, "X", std::to_string(x));
  c.set(name, "Y", std::to_string(y));
  c.set(name, "Width", std::to_string(width));
  c.set(name, "Height", std::to_string(height));
  return 0;
}

// Every function is a method (config:Load()) and a function of iup with
// "Config" in front (iup.ConfigLoad(config)).
#define CONFIG_FUNCTIONS(X)                                   \
  X(Load, l_load)                                             \
  X(Save, l_save)                                             \
  X(SetVariable, (l_set<Kind::ANY, false>))                   \
  X(SetVariableStr, (l_set<Kind::STR, false>))                \
  X(SetVariableStrId, (l_set<Kind::STR, true>))               \
  X(SetVariableInt, (l_set<Kind::INT, false>))                \
  X(SetVariableIntId, (l_set<Kind::INT, true>))               \
  X(SetVariableDouble, (l_set<Kind::DOUBLE, false>))          \
  X(SetVariableDoubleId, (l_set<Kind::DOUBLE, true>))         \
  X(GetVariable, (l_get<Kind::ANY, false, false>))            \
  X(GetVariableStr, (l_get<Kind::STR, false, false>))         \
  X(GetVariableStrId, (l_get<Kind::STR, true, false>))        \
  X(GetVariableInt, (l_get<Kind::INT, false, false>))         \
  X(GetVariableIntId, (l_get<Kind::INT, true, false>))        \
  X(GetVariableDouble, (l_get<Kind::DOUBLE, false, false>))   \
  X(GetVariableDoubleId, (l_get<Kind::DOUBLE, true, false>))  \
  X(GetVariableDef, (l_get<Kind::ANY, false, true>))          \
  X(GetVariableStrDef, (l_get<Kind::STR, false, true>))       \
  X(GetVariableStrIdDef, (l_get<Kind::STR, true, true>))      \
  X(GetVariableIntDef, (l_get<Kind::INT, false, true>))       \
  X(GetVariableIntIdDef, (l_get<Kind::INT, true, true>))      \
  X(GetVariableDoubleDef, (l_get<Kind::DOUBLE, false, true>)) \
  X(GetVariableDoubleIdDef, (l_get<Kind::DOUBLE, true, true>)) \
  X(RecentInit, l_recentinit)                                 \
  X(RecentUpdate, l_recentupdate)                             \
  X(DialogShow, l_dialogshow)                                 \
  X(DialogClosed, l_dialogclosed)

#define METHOD(name, f) {#name, f},
#define FUNCTION(name, f) {"Config" #name, f},
const luaL_Reg methods[] = {CONFIG_FUNCTIONS(METHOD){nullptr, nullptr}};
const luaL_Reg functions[] = {CONFIG_FUNCTIONS(FUNCTION){nullptr, nullptr}};
#undef METHOD
#undef FUNCTION
#undef CONFIG_FUNCTIONS

const tk::AttrDef attributes[] = {
    {"APP_NAME", nullptr, nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"APP_FILENAME", nullptr, nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"APP_CONFIG", "NO", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"APP_PATH", nullptr, nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"FILENAME", nullptr, nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"RECENTNAME", nullptr, nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"RECENTMAX", "10", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"RECENTMENU", nullptr, nullptr, nullptr, tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"recent_cb"};

const tk::ClassDef config_class{
    .name = "config",
    .children = tk::Children::NONE,
    .attributes = attributes,
    .callbacks = callbacks,
    .methods = methods,
};

}  // namespace

extern const tk::Module config_module{&config_class, functions};
