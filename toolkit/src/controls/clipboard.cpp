// clipboard: the desktop's clipboard. It keeps nothing of its own: TEXT
// copies and pastes text (nil clears the clipboard), TEXTAVAILABLE tells
// whether there is text; ADDFORMAT, FORMAT, FORMATAVAILABLE, FORMATDATA
// and FORMATDATASIZE do the same for data of a named format. The element
// is never mapped, so every handler runs unmapped.
#include "element.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

GtkClipboard* board() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

bool set_text(tk::Element&, const char* v) {
  if (v)
    gtk_clipboard_set_text(board(), v, -1);
  else
    gtk_clipboard_clear(board());
  return false;
}

const char* get_text(tk::Element&) {
  gchar* s = gtk_clipboard_wait_for_text(board());
  if (!s) return nullptr;
  const char* r = tk::ret(s);
  g_free(s);
  return r;
}

const char* yes_no(bool b) { return b ? "YES" : "NO"; }

const char* get_textavailable(tk::Element&) { return yes_no(gtk_clipboard_wait_is_text_available(board())); }
const char* get_imageavailable(tk::Element&) { return yes_no(gtk_clipboard_wait_is_image_available(board())); }

// Formats are atoms; ADDFORMAT only makes sure that the name is one.
bool set_addformat(tk::Element&, const char* v) {
  if (v) gdk_atom_intern(v, FALSE);
  return false;
}

GdkAtom format_of(tk::Element& e) {
  const char* f = tk::stored(e, "FORMAT");
  return f ? gdk_atom_intern(f, FALSE) : GDK_NONE;
}

const char* get_formatavailable(tk::Element& e) {
  const GdkAtom f = format_of(e);
  return f == GDK_NONE ? nullptr : yes_no(gtk_clipboard_wait_is_target_available(board(), f));
}

// What the clipboard hands out while this program owns it.
void provide(GtkClipboard*, GtkSelectionData* sel, guint, gpointer data) {
  const auto* s = static_cast<const std::string*>(data);
  gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8,
                         reinterpret_cast<const guchar*>(s->data()), static_cast<gint>(s->size()));
}

void forget(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

// FORMATDATASIZE bytes of the value (all of it when unset or larger).
bool set_formatdata(tk::Element& e, const char* v) {
  const GdkAtom f = format_of(e);
  if (f == GDK_NONE) return false;
  if (!v) {
    gtk_clipboard_clear(board());
    return false;
  }
  size_t n = std::strlen(v);
  if (const char* size = tk::stored(e, "FORMATDATASIZE")) n = std::min(n, static_cast<size_t>(std::strtoul(size, nullptr, 10)));
  gchar* name = gdk_atom_name(f);
  const GtkTargetEntry target{name, 0, 0};
  auto* data = new std::string(v, n);
  if (!gtk_clipboard_set_with_data(board(), &target, 1, provide, forget, data)) delete data;
  g_free(name);
  return false;
}

// The data, as text; FORMATDATASIZE is set to its size in bytes.
const char* get_formatdata(tk::Element& e) {
  const GdkAtom f = format_of(e);
  if (f == GDK_NONE) return nullptr;
  GtkSelectionData* sel = gtk_clipboard_wait_for_contents(board(), f);
  if (!sel) return nullptr;
  gint n = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(sel, &n);
  const std::string s = bytes && n > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)) : "";
  gtk_selection_data_free(sel);
  e.attrs["FORMATDATASIZE"] = std::to_string(s.size());
  return tk::ret(s);
}

const tk::AttrDef attributes[] = {
    {"TEXT", nullptr, set_text, get_text, tk::ATTR_NOT_MAPPED},
    {"TEXTAVAILABLE", nullptr, nullptr, get_textavailable, tk::ATTR_NOT_MAPPED | tk::ATTR_READONLY},
    {"IMAGEAVAILABLE", nullptr, nullptr, get_imageavailable, tk::ATTR_NOT_MAPPED | tk::ATTR_READONLY},
    {"ADDFORMAT", nullptr, set_addformat, nullptr, tk::ATTR_NOT_MAPPED | tk::ATTR_WRITEONLY},
    {"FORMAT", nullptr, nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"FORMATAVAILABLE", nullptr, nullptr, get_formatavailable, tk::ATTR_NOT_MAPPED | tk::ATTR_READONLY},
    {"FORMATDATA", nullptr, set_formatdata, get_formatdata, tk::ATTR_NOT_MAPPED},
    {"FORMATDATASIZE", nullptr, nullptr, nullptr, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef clipboard_class{
    .name = "clipboard",
    .children = tk::Children::NONE,
    .attributes = attributes,
};

}  // namespace

extern const tk::Module clipboard_module{&clipboard_class, nullptr};
