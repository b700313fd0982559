// Showing and hiding dialogs, and the event loop.
#include "element.h"

#include "callback.h"

#include <algorithm>

namespace tk {

namespace {

int visible_dialogs = 0;
bool stepping = false;         // inside loop_step: CLOSE is returned, not acted on
bool close_requested = false;  // a CLOSE that no running loop took

// Screen position for one axis of show_xy; `parent` is where the parent
// dialog starts on that axis and `parent_size` its size.
int resolve(int pos, int size, int screen, int pointer, int parent, int parent_size) {
  switch (pos) {
    case LEFT: return 0;
    case RIGHT: return std::max(0, screen - size);
    case MOUSEPOS: return pointer;
    case CENTERPARENT: return std::max(0, parent + (parent_size - size) / 2);
    case CENTER: return std::max(0, (screen - size) / 2);
    default: return pos;
  }
}

void place_window(Element& dlg, int x, int y) {
  GtkWindow* w = GTK_WINDOW(dlg.widget);
  // The first show at the current position centres the dialog on its
  // parent (on the screen when it has none).
  if (x == CURRENT && y == CURRENT) {
    if (dlg.ever_shown) return;
    x = y = CENTERPARENT;
  }
  int cur_x = 0, cur_y = 0;
  gtk_window_get_position(w, &cur_x, &cur_y);
  if (x == CURRENT) x = cur_x;
  if (y == CURRENT) y = cur_y;

  GtkRequisition nat;
  gtk_widget_get_preferred_size(dlg.widget, nullptr, &nat);
  const int width = std::max(nat.width, dlg.user_w), height = std::max(nat.height, dlg.user_h);
  GdkDisplay* display = gtk_widget_get_display(dlg.widget);
  GdkRectangle area{0, 0, 0, 0};
  if (GdkMonitor* m = gdk_display_get_primary_monitor(display))
    gdk_monitor_get_workarea(m, &area);
  else if (GdkMonitor* m0 = gdk_display_get_monitor(display, 0))
    gdk_monitor_get_workarea(m0, &area);
  int px = 0, py = 0;
  if (x == MOUSEPOS || y == MOUSEPOS) {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gdk_device_get_position(pointer, nullptr, &px, &py);
  }
  // CENTERPARENT is CENTER unless the PARENTDIALOG is shown.
  GdkRectangle parent = area;
  const char* parent_name = get_attribute(dlg, "PARENTDIALOG");
  Element* p = parent_name ? by_name(parent_name) : nullptr;
  if (p && p->cls->is_dialog && p->shown) {
    gtk_window_get_position(GTK_WINDOW(p->widget), &parent.x, &parent.y);
    gtk_window_get_size(GTK_WINDOW(p->widget), &parent.width, &parent.height);
  }
  gtk_window_move(w,
                  area.x + resolve(x, width, area.width, px - area.x, parent.x - area.x, parent.width),
                  area.y + resolve(y, height, area.height, py - area.y, parent.y - area.y,
                                   parent.height));
}

// Hides the dialog; `may_exit` lets hiding end a loop (the popup's own, or
// the main loop when it was the last visible dialog).
void hide_dialog(Element& dlg, bool may_exit) {
  if (!dlg.shown) return;
  gtk_widget_hide(dlg.widget);
  // Other clients (and tests) see the window gone when hide returns.
  gdk_display_flush(gtk_widget_get_display(dlg.widget));
  dlg.shown = false;
  --visible_dialogs;
  const bool in_popup = dlg.in_popup;
  call(dlg, "show_cb", {HIDE});  // may destroy dlg
  if (!may_exit) return;
  if (in_popup || (visible_dialogs == 0 && !is_yes(get_global("LOCKLOOP")))) exit_loop();
}

}  // namespace

int show_xy(Element& dlg, int x, int y) {
  // The predefined dialogs are shown by popup only.
  if (!dlg.cls->is_dialog || dlg.cls->popup) return ERROR;
  map(dlg);
  if (!alive(&dlg)) return ERROR;  // map_cb destroyed it
  place_window(dlg, x, y);
  gtk_widget_show(dlg.widget);
  gtk_window_present(GTK_WINDOW(dlg.widget));
  gdk_display_flush(gtk_widget_get_display(dlg.widget));
  dlg.ever_shown = true;
  if (!dlg.shown) {
    dlg.shown = true;
    ++visible_dialogs;
    call(dlg, "show_cb", {SHOW});  // may hide or destroy dlg
  }
  return NOERROR;
}

int popup(Element& dlg, int x, int y) {
  if (!dlg.cls->is_dialog) return INVALID;
  if (dlg.cls->popup) return dlg.cls->popup(dlg, x, y);
  // A dialog already shown only moves; it stays as modal (or not) as it was.
  if (dlg.shown) return show_xy(dlg, x, y);
  if (show_xy(dlg, x, y) != NOERROR) return ERROR;
  if (!alive(&dlg) || !dlg.shown) return NOERROR;  // show_cb hid or destroyed it
  gtk_window_set_modal(GTK_WINDOW(dlg.widget), TRUE);
  dlg.in_popup = true;
  main_loop();
  if (!alive(&dlg)) return NOERROR;
  dlg.in_popup = false;
  gtk_window_set_modal(GTK_WINDOW(dlg.widget), FALSE);
  // Its loop has ended already; hiding it must not end the one below.
  hide_dialog(dlg, false);
  return NOERROR;
}

void hide(Element& dlg) { hide_dialog(dlg, true); }

int main_loop() {
  // A loop run from inside a step (a popup) ends on CLOSE like any other.
  const bool outer = stepping;
  stepping = false;
  close_requested = false;
  gtk_main();
  stepping = outer;
  return NOERROR;
}

int loop_step(bool wait) {
  const bool outer = stepping;
  stepping = true;
  close_requested = false;
  gtk_main_iteration_do(wait);
  stepping = outer;
  const bool closed = close_requested;
  close_requested = false;
  return closed ? CLOSE : DEFAULT;
}

void exit_loop() {
  if (!stepping && gtk_main_level() > 0)
    gtk_main_quit();
  else
    close_requested = true;
}

int loop_level() { return static_cast<int>(gtk_main_level()); }

}  // namespace tk
