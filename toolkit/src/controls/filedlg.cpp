// filedlg: GTK's file chooser, shown by popup only; and iup.GetFile(filter),
// which pops one up to open a file. After the dialog closes, STATUS is "1"
// for a new file, "0" for an existing file or directory, "-1" when the
// user cancelled; VALUE is the chosen name and DIRECTORY its directory.
//
// With SHOWPREVIEW=YES and file_cb the chooser has a preview area, and
// file_cb(name, status) hears of it: "INIT" when the dialog starts,
// "SELECT" (a file) or "OTHER" (a folder, or nothing) when the selection
// moves, "PAINT" when the area is to be drawn (PREVIEWWIDTH, PREVIEWHEIGHT
// and PREVIEWDC, the area's cairo context, are set meanwhile), "OK" when
// the user accepts (IGNORE keeps the dialog open) and "FINISH" at the end.
#include "callback.h"
#include "dialogs.h"
#include "element.h"

#include <lua5.1/lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

enum class Kind { OPEN, SAVE, DIR };

Kind kind_of(tk::Element& e) {
  const char* t = tk::get_attribute(e, "DIALOGTYPE");
  if (t && strcasecmp(t, "SAVE") == 0) return Kind::SAVE;
  if (t && strcasecmp(t, "DIR") == 0) return Kind::DIR;
  return Kind::OPEN;
}

// A filter from "*.txt;*.doc" patterns, named `info` (or the patterns).
void add_filter(GtkFileChooser* fc, const std::string& info, const std::string& patterns) {
  GtkFileFilter* f = gtk_file_filter_new();
  gtk_file_filter_set_name(f, (info.empty() ? patterns : info).c_str());
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    if (end > start) gtk_file_filter_add_pattern(f, patterns.substr(start, end - start).c_str());
    start = end + 1;
  }
  gtk_file_chooser_add_filter(fc, f);
}

// EXTFILTER ("Text files|*.txt;*.doc|All files|*.*|") has priority over
// FILTER and FILTERINFO.
void add_filters(tk::Element& e, GtkFileChooser* fc) {
  if (const char* ext = tk::get_attribute(e, "EXTFILTER")) {
    std::string s = ext;
    size_t pos = 0;
    while (pos < s.size()) {
      const size_t bar = s.find('|', pos);
      if (bar == std::string::npos) break;
      size_t end = s.find('|', bar + 1);
      if (end == std::string::npos) end = s.size();
      add_filter(fc, s.substr(pos, bar - pos), s.substr(bar + 1, end - bar - 1));
      pos = end + 1;
    }
  } else if (const char* filter = tk::get_attribute(e, "FILTER")) {
    const char* info = tk::get_attribute(e, "FILTERINFO");
    add_filter(fc, info ? info : "", filter);
  }
}

// A path as GTK wants it: absolute, relative ones taken from the current
// directory.
std::string absolute(const char* path) {
  gchar* p = g_canonicalize_filename(path, nullptr);
  std::string s = p;
  g_free(p);
  return s;
}

// The initial folder and name: FILE (or else VALUE); a FILE with a path
// gives the folder, otherwise DIRECTORY does.
void set_start(tk::Element& e, GtkFileChooser* fc) {
  const char* file = tk::get_attribute(e, "FILE");
  if (!file) file = tk::get_attribute(e, "VALUE");
  const char* dir = tk::get_attribute(e, "DIRECTORY");
  if (!file || !*file) {
    if (dir && *dir) gtk_file_chooser_set_current_folder(fc, absolute(dir).c_str());
    return;
  }
  const std::string full =
      absolute(std::strchr(file, '/') || !dir ? file : (std::string(dir) + "/" + file).c_str());
  gchar* folder = g_path_get_dirname(full.c_str());
  gchar* name = g_path_get_basename(full.c_str());
  gtk_file_chooser_set_current_folder(fc, folder);
  // A save chooser has a name field to fill; the others select the file.
  if (gtk_file_chooser_get_action(fc) == GTK_FILE_CHOOSER_ACTION_SAVE)
    gtk_file_chooser_set_current_name(fc, name);
  else if (g_file_test(full.c_str(), G_FILE_TEST_EXISTS))
    gtk_file_chooser_select_filename(fc, full.c_str());
  g_free(folder);
  g_free(name);
}

// --- The preview ---------------------------------------------------------------

struct Preview {
  tk::Element* e;
  GtkFileChooser* fc;
  GtkWidget* area;
  std::string file;  // the file the area shows, empty for none
};

// file_cb, which may destroy the dialog's element: then it hears no more.
int file_cb(Preview& p, const char* name, const char* status) {
  if (!tk::alive(p.e)) return tk::DEFAULT;
  return tk::call(*p.e, "file_cb", {name, status});
}

void on_update_preview(GtkFileChooser* fc, gpointer data) {
  auto& p = *static_cast<Preview*>(data);
  gchar* name = gtk_file_chooser_get_preview_filename(fc);
  const bool file = name && g_file_test(name, G_FILE_TEST_IS_REGULAR);
  p.file = file ? name : "";
  file_cb(p, name, file ? "SELECT" : "OTHER");
  g_free(name);
  gtk_widget_queue_draw(p.area);
}

gboolean on_preview_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  auto& p = *static_cast<Preview*>(data);
  if (!tk::alive(p.e)) return FALSE;
  tk::Element& e = *p.e;
  e.attrs["PREVIEWWIDTH"] = std::to_string(gtk_widget_get_allocated_width(w));
  e.attrs["PREVIEWHEIGHT"] = std::to_string(gtk_widget_get_allocated_height(w));
  char dc[32];
  std::snprintf(dc, sizeof dc, "%p", static_cast<void*>(cr));
  e.attrs["PREVIEWDC"] = dc;
  file_cb(p, p.file.empty() ? nullptr : p.file.c_str(), "PAINT");
  if (tk::alive(&e)) e.attrs.erase("PREVIEWDC");  // valid only while it draws
  return FALSE;
}

void on_shown(GtkWidget*, gpointer data) { file_cb(*static_cast<Preview*>(data), nullptr, "INIT"); }

// OK: IGNORE keeps the dialog open (the response goes no further).
void on_response(GtkDialog* dlg, int response, gpointer data) {
  auto& p = *static_cast<Preview*>(data);
  if (response != GTK_RESPONSE_ACCEPT) return;
  gchar* name = gtk_file_chooser_get_filename(p.fc);
  const int r = file_cb(p, name, "OK");
  g_free(name);
  if (r == tk::IGNORE) g_signal_stop_emission_by_name(dlg, "response");
}

int popup(tk::Element& e, int x, int y) {
  const Kind kind = kind_of(e);
  // An open dialog that accepts new names (ALLOWNEW) needs GTK's save
  // chooser, the one with a name field.
  const char* allow = tk::get_attribute(e, "ALLOWNEW");
  const bool allow_new = allow ? tk::is_yes(allow) : kind == Kind::SAVE;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  const char* title = "Open";
  if (kind == Kind::DIR) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
    title = "Select Folder";
  } else if (kind == Kind::SAVE || allow_new) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    if (kind == Kind::SAVE) {
      accept = "_Save";
      title = "Save As";
    }
  }
  if (const char* t = tk::get_attribute(e, "TITLE")) title = t;
  GtkWidget* dlg = gtk_file_chooser_dialog_new(
      title, tk::parent_window(tk::get_attribute(e, "PARENTDIALOG")), action, "_Cancel",
      GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(dlg);
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
  if (kind == Kind::SAVE)
    gtk_file_chooser_set_do_overwrite_confirmation(
        fc, !tk::is_yes(tk::get_attribute(e, "NOOVERWRITEPROMPT")));
  if (kind != Kind::DIR) add_filters(e, fc);
  set_start(e, fc);
  tk::place_predefined(GTK_WINDOW(dlg), x, y);
  Preview preview{&e, fc, nullptr, {}};
  const bool previewing = tk::is_yes(tk::get_attribute(e, "SHOWPREVIEW")) && tk::has_callback(e, "file_cb");
  if (previewing) {
    preview.area = gtk_drawing_area_new();
    gtk_widget_set_size_request(preview.area, 180, 150);
    gtk_file_chooser_set_preview_widget(fc, preview.area);
    gtk_file_chooser_set_use_preview_label(fc, FALSE);
    g_signal_connect(fc, "update-preview", G_CALLBACK(on_update_preview), &preview);
    g_signal_connect(preview.area, "draw", G_CALLBACK(on_preview_draw), &preview);
    g_signal_connect(dlg, "show", G_CALLBACK(on_shown), &preview);
    g_signal_connect(dlg, "response", G_CALLBACK(on_response), &preview);
  }

  const int r = gtk_dialog_run(GTK_DIALOG(dlg));
  gchar* chosen = r == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(fc) : nullptr;
  if (previewing) {
    g_signal_handlers_disconnect_by_data(fc, &preview);
    g_signal_handlers_disconnect_by_data(preview.area, &preview);
    file_cb(preview, nullptr, "FINISH");
  }
  gtk_widget_destroy(dlg);
  if (tk::alive(&e)) {
    if (chosen) {
      gchar* folder = g_path_get_dirname(chosen);
      const std::string directory =
          std::string(folder) + (g_str_has_suffix(folder, "/") ? "" : "/");
      g_free(folder);
      tk::set_attribute(e, "VALUE", chosen);
      tk::set_attribute(e, "DIRECTORY", directory.c_str());
      tk::set_attribute(e, "STATUS", g_file_test(chosen, G_FILE_TEST_EXISTS) ? "0" : "1");
    } else {
      tk::set_attribute(e, "VALUE", nullptr);
      tk::set_attribute(e, "STATUS", "-1");
    }
  }
  g_free(chosen);
  return tk::NOERROR;
}

const tk::AttrDef attributes[] = {
    {"DIALOGTYPE", "OPEN", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"TITLE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"FILTER", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"FILTERINFO", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"EXTFILTER", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"DIRECTORY", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"FILE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"VALUE", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"STATUS", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"ALLOWNEW", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"NOOVERWRITEPROMPT", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"PARENTDIALOG", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"SHOWPREVIEW", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
};
const char* const callbacks[] = {"file_cb"};

const tk::ClassDef filedlg_class{
    .name = "filedlg",
    .children = tk::Children::NONE,
    .attributes = attributes,
    .callbacks = callbacks,
    .is_dialog = true,
    .popup = popup,
};

// --- iup.GetFile -----------------------------------------------------------

// The folder of the last file chosen, where the next call starts when its
// argument names none.
std::string last_directory;

// Pops up an open dialog that accepts new names, starting from `filter`:
// its directory part, then a pattern ("../docs/*.txt") or a file name.
// Pushes the name chosen (the argument itself on cancel) and the status.
void get_file(lua_State* L, const char* filter) {
  tk::Element* dlg = tk::create(filedlg_class);
  tk::set_attribute(*dlg, "ALLOWNEW", "YES");
  tk::set_attribute(*dlg, "PARENTDIALOG", tk::get_global("PARENTDIALOG"));
  {
    const char* slash = std::strrchr(filter, '/');
    const std::string dir =
        slash ? std::string(filter, static_cast<size_t>(slash - filter + 1)) : last_directory;
    const char* name = slash ? slash + 1 : filter;
    if (!dir.empty()) tk::set_attribute(*dlg, "DIRECTORY", dir.c_str());
    if (std::strpbrk(name, "*?"))
      tk::set_attribute(*dlg, "FILTER", name);
    else if (*name)
      tk::set_attribute(*dlg, "FILE", name);
  }
  tk::popup(*dlg, tk::CENTER, tk::CENTER);
  const char* status = tk::get_attribute(*dlg, "STATUS");
  const char* value = tk::get_attribute(*dlg, "VALUE");
  if (value) last_directory = tk::get_attribute(*dlg, "DIRECTORY");
  lua_pushstring(L, value ? value : filter);
  lua_pushinteger(L, status ? std::atoi(status) : -1);
  tk::destroy(*dlg);
}

int l_getfile(lua_State* L) {
  const char* filter = luaL_optstring(L, 1, "");
  get_file(L, filter);
  return 2;
}

const luaL_Reg functions[] = {{"GetFile", l_getfile}, {nullptr, nullptr}};

}  // namespace

extern const tk::Module filedlg_module{&filedlg_class, functions};
