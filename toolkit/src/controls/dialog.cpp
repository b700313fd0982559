// dialog: a top-level window with one child, laid out in its client area,
// and the menu bar that MENU names above it.
#include "callback.h"
#include "cursor.h"
#include "dialogs.h"
#include "element.h"
#include "image.h"
#include "keys.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace tk {

GtkWindow* parent_window(const char* name) {
  Element* p = name ? by_name(name) : nullptr;
  return p && p->cls->is_dialog && p->widget ? GTK_WINDOW(p->widget) : nullptr;
}

// SIZE's reading, common to all elements (layout.cpp).
const char* get_size(Element& e);

}  // namespace tk

namespace {

using Dialog = tk::DialogState;

Dialog& dialog(tk::Element& e) { return e.state_as<Dialog>(); }

// resize_cb(width, height) of the client area, once the size has settled:
// from the loop, not from inside GTK's layout.
gboolean on_resize_idle(gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Dialog& d = dialog(e);
  d.resize_idle = 0;
  tk::call(e, "resize_cb", {d.width, d.height});
  return G_SOURCE_REMOVE;
}

void on_client_allocate(GtkWidget*, GdkRectangle* a, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Dialog& d = dialog(e);
  if (a->width == d.width && a->height == d.height) return;
  d.width = a->width;
  d.height = a->height;
  if (!d.resize_idle) d.resize_idle = g_idle_add(on_resize_idle, &e);
}

// The window holds a vertical box: the menu bar, when there is one, and
// the client below it.
GtkBox* box_of(tk::Element& e) { return GTK_BOX(gtk_bin_get_child(GTK_BIN(e.widget))); }

tk::Element* attached_menu(tk::Element& e) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(box_of(e)));
  tk::Element* menu = nullptr;
  for (GList* l = children; l && !menu; l = l->next)
    if (GTK_IS_MENU_BAR(l->data)) menu = tk::element_of(GTK_WIDGET(l->data));
  g_list_free(children);
  return menu;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  // The window manager's close: close_cb may refuse it (IGNORE); otherwise
  // the dialog is hidden. The window itself is never destroyed here.
  const int r = tk::call(e, "close_cb");
  if (tk::alive(&e) && r != tk::IGNORE) tk::hide(e);
  return TRUE;
}

// Minimized, maximized and restored; show and hide come from the loop.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* ev, gpointer data) {
  const auto watched =
      static_cast<GdkWindowState>(GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED);
  if (!(ev->changed_mask & watched)) return FALSE;
  int state = tk::RESTORE;
  if (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED)
    state = tk::MINIMIZE;
  else if (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)
    state = tk::MAXIMIZE;
  tk::call(*static_cast<tk::Element*>(data), "show_cb", {state});
  return FALSE;
}

// The window manager's buttons: asked for through the window's hints, once
// it has an X window. Without RESIZE there is no maximize either.
void on_realize(GtkWidget* w, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  const bool resize = tk::is_yes(tk::get_attribute(e, "RESIZE"));
  const bool minbox = tk::is_yes(tk::get_attribute(e, "MINBOX"));
  const bool maxbox = resize && tk::is_yes(tk::get_attribute(e, "MAXBOX"));
  if (resize && minbox && maxbox) return;  // the window manager's usual set
  unsigned decor = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
  unsigned func = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (resize) {
    decor |= GDK_DECOR_RESIZEH;
    func |= GDK_FUNC_RESIZE;
  }
  if (minbox) {
    decor |= GDK_DECOR_MINIMIZE;
    func |= GDK_FUNC_MINIMIZE;
  }
  if (maxbox) {
    decor |= GDK_DECOR_MAXIMIZE;
    func |= GDK_FUNC_MAXIMIZE;
  }
  GdkWindow* gw = gtk_widget_get_window(w);
  gdk_window_set_decorations(gw, static_cast<GdkWMDecoration>(decor));
  gdk_window_set_functions(gw, static_cast<GdkWMFunction>(func));
}

void map(tk::Element& e) {
  e.widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(e.widget);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(w), box);
  e.client = tk::new_client(e);
  gtk_box_pack_end(GTK_BOX(box), e.client, TRUE, TRUE, 0);
  gtk_widget_show(box);
  gtk_widget_show(e.client);
  g_signal_connect(e.client, "size-allocate", G_CALLBACK(on_client_allocate), &e);
  // Without TITLE the title is empty, not the program's name.
  gtk_window_set_title(w, "");
  if (GdkPixbuf* icon = tk::image_pixbuf(tk::get_global("ICON"))) gtk_window_set_icon(w, icon);
  if (e.user_w || e.user_h)
    gtk_window_set_default_size(w, e.user_w ? e.user_w : -1, e.user_h ? e.user_h : -1);
  // RESIZE, MINBOX, MAXBOX and PARENTDIALOG count when the dialog maps.
  if (!tk::is_yes(tk::get_attribute(e, "RESIZE"))) gtk_window_set_resizable(w, FALSE);
  if (GtkWindow* parent = tk::parent_window(tk::get_attribute(e, "PARENTDIALOG")))
    if (parent != w) gtk_window_set_transient_for(w, parent);
  g_signal_connect(e.widget, "delete-event", G_CALLBACK(on_delete), &e);
  g_signal_connect(e.widget, "window-state-event", G_CALLBACK(on_window_state), &e);
  g_signal_connect(e.widget, "realize", G_CALLBACK(on_realize), &e);
}

// A dialog takes its menu bar and the dialogs that it is the parent of
// with it when it goes.
void unmap(tk::Element& e) {
  if (!e.widget) return;
  Dialog& d = dialog(e);
  if (d.resize_idle) g_source_remove(d.resize_idle);
  d.resize_idle = 0;
  d.width = d.height = -1;
  std::vector<tk::Element*> owned;
  if (tk::Element* m = attached_menu(e)) owned.push_back(m);
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next)
    if (gtk_window_get_transient_for(GTK_WINDOW(l->data)) == GTK_WINDOW(e.widget))
      if (tk::Element* o = tk::element_of(GTK_WIDGET(l->data)); o && o != &e && o->cls->is_dialog)
        owned.push_back(o);
  g_list_free(windows);
  for (tk::Element* o : owned)
    if (tk::alive(o)) tk::destroy(*o);
}

bool set_title(tk::Element& e, const char* v) {
  gtk_window_set_title(GTK_WINDOW(e.widget), v ? v : "");
  return true;
}

// One part of SIZE, in pixels: a number of units (`per` of them to the
// character size `chr`), or a part of the screen.
bool size_part(const char* b, const char* end, int chr, int per, int screen, int& out) {
  const struct {
    const char* name;
    int divisor;
  } parts[] = {{"FULL", 1}, {"HALF", 2}, {"THIRD", 3}, {"QUARTER", 4}, {"EIGHTH", 8}};
  const size_t len = static_cast<size_t>(end - b);
  out = 0;
  if (len == 0) return true;
  for (const auto& p : parts)
    if (len == std::strlen(p.name) && strncasecmp(b, p.name, len) == 0) {
      out = screen / p.divisor;
      return true;
    }
  int n = 0;
  for (const char* q = b; q < end; ++q) {
    if (*q < '0' || *q > '9' || n > 1000000) return false;
    n = n * 10 + (*q - '0');
  }
  out = n * chr / per;
  return true;
}

// SIZE as for every element (a quarter of the character width by an eighth
// of its height), where either part may also be FULL, HALF, THIRD, QUARTER
// or EIGHTH of the screen.
bool set_size(tk::Element& e, const char* v) {
  int w = 0, h = 0;
  if (v) {
    const char* x = std::strpbrk(v, "xX");
    if (!x) x = v + std::strlen(v);  // a width alone
    int cw, ch;
    tk::char_size(e, cw, ch);
    GdkRectangle screen{0, 0, 0, 0};
    GdkDisplay* display = gdk_display_get_default();
    if (GdkMonitor* m = gdk_display_get_primary_monitor(display))
      gdk_monitor_get_geometry(m, &screen);
    else if (GdkMonitor* m0 = gdk_display_get_monitor(display, 0))
      gdk_monitor_get_geometry(m0, &screen);
    if (!size_part(v, x, cw, 4, screen.width, w) ||
        (*x && !size_part(x + 1, x + std::strlen(x), ch, 8, screen.height, h)))
      return false;
  }
  e.user_w = w;
  e.user_h = h;
  e.attrs.erase("RASTERSIZE");
  tk::relayout(e);
  return true;
}

// MINSIZE, "<width>x<height>" in pixels: the smallest size to which the
// window can be made. A part left out is 1 (so is the whole, unset).
bool set_minsize(tk::Element& e, const char* v) {
  int w = 1, h = 1;
  if (v) {
    const char* x = std::strpbrk(v, "xX");
    if (!x) x = v + std::strlen(v);
    // In pixels: a unit of 1 per 1 pixel.
    if (!size_part(v, x, 1, 1, 0, w) || (*x && !size_part(x + 1, x + std::strlen(x), 1, 1, 0, h))) return false;
    w = std::max(w, 1);
    h = std::max(h, 1);
  }
  GdkGeometry geometry{};
  geometry.min_width = w;
  geometry.min_height = h;
  gtk_window_set_geometry_hints(GTK_WINDOW(e.widget), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  return true;
}

// ICON names an image (the global ICON when the dialog has none).
bool set_icon(tk::Element& e, const char* v) {
  GdkPixbuf* icon = tk::image_pixbuf(v ? v : tk::get_global("ICON"));
  gtk_window_set_icon(GTK_WINDOW(e.widget), icon);
  return true;
}

bool set_menu(tk::Element& e, const char* v) {
  // The menu bar that MENU named before is unmapped; the script keeps it.
  if (tk::Element* old = attached_menu(e)) tk::unmap(*old);
  tk::Element* m = v ? tk::by_name(v) : nullptr;
  if (!m || !m->cls->is_menu || m->parent) return true;
  if (m->is_mapped) tk::unmap(*m);  // the menu bar of another dialog moves here
  tk::map(*m);
  if (!tk::alive(&e) || !tk::alive(m) || !m->widget) return true;  // a map_cb destroyed them
  gtk_box_pack_start(box_of(e), m->widget, FALSE, FALSE, 0);
  gtk_widget_show(m->widget);
  return true;
}

// Activates the button that DEFAULTENTER or DEFAULTESC names.
bool press_default(tk::Element& dlg, const char* attr) {
  const char* name = tk::get_attribute(dlg, attr);
  tk::Element* b = name ? tk::by_name(name) : nullptr;
  if (!b || !b->widget || !GTK_IS_BUTTON(b->widget) || !gtk_widget_is_sensitive(b->widget))
    return false;
  gtk_button_clicked(GTK_BUTTON(b->widget));
  return true;
}

// Enter and Esc. A focused matrix takes both (they open, confirm and cancel
// its cell editor), a focused button its own Enter, and a multiline text
// its Enter unless Ctrl is held.
bool key(tk::Element& dlg, tk::Element& focus, int code) {
  const auto c = static_cast<unsigned>(code);
  if (&focus != &dlg && std::strcmp(focus.cls->name, "matrix") == 0) return false;
  if (c == GDK_KEY_Escape) return press_default(dlg, "DEFAULTESC");
  if (c != 13 && c != (13 | tk::KEY_CTRL)) return false;
  if (&focus != &dlg && std::strcmp(focus.cls->name, "button") == 0) return false;
  GtkWidget* fw = gtk_window_get_focus(GTK_WINDOW(dlg.widget));
  if (fw && GTK_IS_TEXT_VIEW(fw) && c != (13 | tk::KEY_CTRL)) return false;
  return press_default(dlg, "DEFAULTENTER");
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
    {"SIZE", nullptr, set_size, tk::get_size, tk::ATTR_NOT_MAPPED},
    {"RESIZE", "YES", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"MINBOX", "YES", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"MAXBOX", "YES", nullptr, nullptr, tk::ATTR_DEFAULT},
    {"MENU", nullptr, set_menu, nullptr, tk::ATTR_DEFAULT},
    {"DEFAULTENTER", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"DEFAULTESC", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"PARENTDIALOG", nullptr, nullptr, nullptr, tk::ATTR_DEFAULT},
    {"CURSOR", "ARROW", tk::set_cursor_attr, nullptr, tk::ATTR_DEFAULT},
    {"MINSIZE", "1x1", set_minsize, nullptr, tk::ATTR_DEFAULT},
    {"ICON", nullptr, set_icon, nullptr, tk::ATTR_DEFAULT},
};
const char* const callbacks[] = {"close_cb", "show_cb", "resize_cb"};

const tk::ClassDef dialog_class{
    .name = "dialog",
    .children = tk::Children::ONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .is_dialog = true,
    .key = key,
};

}  // namespace

extern const tk::Module dialog_module{&dialog_class, nullptr};
