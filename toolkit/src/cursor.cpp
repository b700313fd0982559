// CURSOR (cursor.h).
#include "cursor.h"

#include <strings.h>

namespace tk {

namespace {

const char* const CURSOR_KEY = "tk-cursor";
const char* const HOOKED_KEY = "tk-cursor-hooked";

// The toolkit's names, as X cursor shapes (they exist with any theme).
const struct {
  const char* name;
  GdkCursorType type;
} named[] = {
    {"NONE", GDK_BLANK_CURSOR},
    {"NULL", GDK_BLANK_CURSOR},
    {"ARROW", GDK_LEFT_PTR},
    {"BUSY", GDK_WATCH},
    {"CROSS", GDK_CROSSHAIR},
    {"HAND", GDK_HAND2},
    {"HELP", GDK_QUESTION_ARROW},
    {"MOVE", GDK_FLEUR},
    {"PEN", GDK_PENCIL},
    {"RESIZE_N", GDK_TOP_SIDE},
    {"RESIZE_S", GDK_BOTTOM_SIDE},
    {"RESIZE_NS", GDK_SB_V_DOUBLE_ARROW},
    {"RESIZE_W", GDK_LEFT_SIDE},
    {"RESIZE_E", GDK_RIGHT_SIDE},
    {"RESIZE_WE", GDK_SB_H_DOUBLE_ARROW},
    {"RESIZE_NE", GDK_TOP_RIGHT_CORNER},
    {"RESIZE_SW", GDK_BOTTOM_LEFT_CORNER},
    {"RESIZE_NW", GDK_TOP_LEFT_CORNER},
    {"RESIZE_SE", GDK_BOTTOM_RIGHT_CORNER},
    {"SPLITTER_HORIZ", GDK_SB_V_DOUBLE_ARROW},
    {"SPLITTER_VERT", GDK_SB_H_DOUBLE_ARROW},
    {"TEXT", GDK_XTERM},
    {"UPARROW", GDK_CENTER_PTR},
};

GdkCursor* cursor_for(GdkDisplay* display, const char* value) {
  if (!value) return nullptr;
  for (const auto& n : named)
    if (strcasecmp(n.name, value) == 0) return gdk_cursor_new_for_display(display, n.type);
  return gdk_cursor_new_from_name(display, value);
}

void apply(GtkWidget* w) {
  GdkWindow* window = gtk_widget_get_window(w);
  if (!window) return;
  GdkDisplay* display = gdk_window_get_display(window);
  GdkCursor* cursor = cursor_for(display, static_cast<const char*>(g_object_get_data(G_OBJECT(w), CURSOR_KEY)));
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
  gdk_display_sync(display);
}

void on_realize(GtkWidget* w, gpointer) { apply(w); }

}  // namespace

void set_cursor(GtkWidget* w, const char* value) {
  if (!g_object_get_data(G_OBJECT(w), HOOKED_KEY)) {
    g_object_set_data(G_OBJECT(w), HOOKED_KEY, w);
    g_signal_connect(w, "realize", G_CALLBACK(on_realize), nullptr);
  }
  g_object_set_data_full(G_OBJECT(w), CURSOR_KEY, value ? g_strdup(value) : nullptr, g_free);
  apply(w);
}

bool set_cursor_attr(Element& e, const char* value) {
  if (e.widget) set_cursor(e.widget, value);
  return true;
}

}  // namespace tk
