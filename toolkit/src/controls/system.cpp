// What the toolkit says of the system and does for the whole program: the
// global attributes that the system answers (SCREENSIZE, CURSORPOS, ...),
// the global callbacks (IDLE_ACTION and, with INPUTCALLBACKS=YES, the
// GLOBAL*_CB ones), iup.Flush, iup.Help, iup.SetLanguage and
// iup.GetLanguage.
#include "binding.h"
#include "callback.h"
#include "element.h"
#include "keys.h"
#include "mouse_status.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

GdkMonitor* main_monitor() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return nullptr;
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m ? m : gdk_display_get_monitor(d, 0);
}

std::string rect_size(const GdkRectangle& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height);
}

std::string monitors_info(GdkDisplay* d) {
  std::string s;
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(d, i), &r);
    s += std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height) + "\n";
  }
  return s;
}

std::string virtual_screen(GdkDisplay* d) {
  GdkRectangle all{0, 0, 0, 0};
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(d, i), &r);
    if (i == 0)
      all = r;
    else
      gdk_rectangle_union(&all, &r, &all);
  }
  return std::to_string(all.x) + " " + std::to_string(all.y) + " " + std::to_string(all.width) + " " +
         std::to_string(all.height);
}

GdkDevice* pointer() {
  GdkDisplay* d = gdk_display_get_default();
  return d ? gdk_seat_get_pointer(gdk_display_get_default_seat(d)) : nullptr;
}

// "SCAY": Shift, Ctrl, Alt and Sys, a space for each one that is up.
std::string modifier_state() {
  GdkKeymap* km = gdk_keymap_get_for_display(gdk_display_get_default());
  const unsigned st = gdk_keymap_get_modifier_state(km);
  std::string s = "    ";
  if (st & GDK_SHIFT_MASK) s[0] = 'S';
  if (st & GDK_CONTROL_MASK) s[1] = 'C';
  if (st & GDK_MOD1_MASK) s[2] = 'A';
  if (st & GDK_SUPER_MASK) s[3] = 'Y';
  return s;
}

}  // namespace

namespace tk {

// Read-only globals come from the system, whatever was stored under their
// names; LANGUAGE and UTF8MODE have defaults; any other name has the value
// stored.
const char* system_global(const char* name, const char* stored) {
  if (std::strcmp(name, "LANGUAGE") == 0) return stored ? stored : "ENGLISH";
  // Strings always reach GTK as UTF-8.
  if (std::strcmp(name, "UTF8MODE") == 0) return stored ? stored : "YES";
  if (std::strcmp(name, "DRIVER") == 0) return "GTK";
  if (std::strcmp(name, "VERSION") == 0) return toolkit_version();
  if (std::strcmp(name, "GTKVERSION") == 0)
    return ret_printf("%u.%u.%u", gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version());
  if (std::strcmp(name, "COMPUTERNAME") == 0) return g_get_host_name();
  if (std::strcmp(name, "USERNAME") == 0) return g_get_user_name();
  const bool system = std::strcmp(name, "SYSTEM") == 0;
  if (system || std::strcmp(name, "SYSTEMVERSION") == 0) {
    struct utsname u;
    if (uname(&u) != 0) return nullptr;
    return ret(system ? u.sysname : u.release);
  }
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return stored;
  const bool work = std::strcmp(name, "SCREENSIZE") == 0;  // less the desktop's panels
  if (work || std::strcmp(name, "FULLSIZE") == 0) {
    GdkRectangle r{0, 0, 0, 0};
    GdkMonitor* m = main_monitor();
    if (m && work) gdk_monitor_get_workarea(m, &r);
    if (m && !work) gdk_monitor_get_geometry(m, &r);
    return ret(rect_size(r));
  }
  if (std::strcmp(name, "SCREENDEPTH") == 0)
    return ret_printf("%d", gdk_visual_get_depth(gdk_screen_get_system_visual(gdk_display_get_default_screen(d))));
  if (std::strcmp(name, "SCREENDPI") == 0) {
    const double dpi = gdk_screen_get_resolution(gdk_display_get_default_screen(d));
    return ret_printf("%g", dpi > 0 ? dpi : 96.0);
  }
  if (std::strcmp(name, "MONITORSCOUNT") == 0) return ret_printf("%d", gdk_display_get_n_monitors(d));
  if (std::strcmp(name, "MONITORSINFO") == 0) return ret(monitors_info(d));
  if (std::strcmp(name, "VIRTUALSCREEN") == 0) return ret(virtual_screen(d));
  if (std::strcmp(name, "CURSORPOS") == 0) {
    int x = 0, y = 0;
    if (GdkDevice* p = pointer()) gdk_device_get_position(p, nullptr, &x, &y);
    return ret_printf("%dx%d", x, y);
  }
  if (std::strcmp(name, "MODKEYSTATE") == 0) return ret(modifier_state());
  return stored;
}

}  // namespace tk

namespace {

// --- Global callbacks -------------------------------------------------------

guint idle_source = 0;

// IDLE_ACTION runs whenever the loop has nothing else to do: CLOSE ends
// the loop and, like IGNORE, removes the callback.
gboolean on_idle(gpointer) {
  const int r = tk::call_global("IDLE_ACTION");
  if (r != tk::IGNORE && r != tk::CLOSE) return G_SOURCE_CONTINUE;
  idle_source = 0;
  tk::remove_global_callback("IDLE_ACTION");
  return G_SOURCE_REMOVE;
}

void start_idle(bool on) {
  if (on && !idle_source) idle_source = g_idle_add(on_idle, nullptr);
  if (!on && idle_source) {
    g_source_remove(idle_source);
    idle_source = 0;
  }
}

// The status text of motion and wheel events: the keys and buttons held.
std::string pointer_status(unsigned state) {
  GdkEventButton ev{};
  ev.type = GDK_MOTION_NOTIFY;
  ev.state = state;
  return tk::button_status(&ev);
}

// Every event of the program passes here first once a global input
// callback is set; with INPUTCALLBACKS=YES they see it, then GTK does.
void on_any_event(GdkEvent* ev, gpointer) {
  if (tk::is_yes(tk::get_global("INPUTCALLBACKS"))) switch (ev->type) {
      case GDK_KEY_PRESS:
      case GDK_KEY_RELEASE:
        tk::call_global("GLOBALKEYPRESS_CB", {tk::key_code(&ev->key), ev->type == GDK_KEY_PRESS ? 1 : 0});
        break;
      case GDK_BUTTON_PRESS:
      case GDK_2BUTTON_PRESS:
      case GDK_BUTTON_RELEASE: {
        const GdkEventButton& b = ev->button;
        const int button = b.button <= 3 ? '0' + static_cast<int>(b.button) : static_cast<int>(b.button);
        const std::string st = tk::button_status(&b);
        tk::call_global("GLOBALBUTTON_CB", {button, ev->type == GDK_BUTTON_RELEASE ? 0 : 1,
                                            static_cast<int>(b.x_root), static_cast<int>(b.y_root), st.c_str()});
        break;
      }
      case GDK_MOTION_NOTIFY: {
        const std::string st = pointer_status(ev->motion.state);
        tk::call_global("GLOBALMOTION_CB",
                        {static_cast<int>(ev->motion.x_root), static_cast<int>(ev->motion.y_root), st.c_str()});
        break;
      }
      case GDK_SCROLL: {
        const GdkEventScroll& s = ev->scroll;
        double delta = s.direction == GDK_SCROLL_UP ? 1 : s.direction == GDK_SCROLL_DOWN ? -1 : 0;
        if (s.direction == GDK_SCROLL_SMOOTH) delta = -s.delta_y;
        if (delta == 0) break;
        const std::string st = pointer_status(s.state);
        tk::call_global("GLOBALWHEEL_CB",
                        {delta, static_cast<int>(s.x_root), static_cast<int>(s.y_root), st.c_str()});
        break;
      }
      default: break;
    }
  gtk_main_do_event(ev);
}

// --- Functions ----------------------------------------------------------------

gboolean set_flag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

void on_after_paint(GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; }

// GTK draws a changed window at its frame clock's next frame: runs the
// loop until every window shown has painted once more (200 ms at most),
// so that an attribute just changed is on the screen.
void paint_windows() {
  // Callbacks that run meanwhile may destroy windows: each is held.
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) g_object_ref(l->data);
  for (GList* l = windows; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    GdkFrameClock* clock = gtk_widget_get_visible(w) ? gtk_widget_get_frame_clock(w) : nullptr;
    if (!clock) continue;
    g_object_ref(clock);
    bool painted = false, late = false;
    const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), &painted);
    const guint timeout = g_timeout_add(200, set_flag, &late);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    while (!painted && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(timeout);
    g_signal_handler_disconnect(clock, handler);
    g_object_unref(clock);
  }
  g_list_free_full(windows, g_object_unref);
}

// Handles what is waiting, has the windows painted, and returns; the idle
// callback waits meanwhile, since with one there would always be
// something to handle.
int l_flush(lua_State*) {
  const bool idle = idle_source != 0;
  start_idle(false);
  for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  paint_windows();
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
  if (idle) start_idle(true);
  return 0;
}

// There is no browser to run here: the documented failure.
int l_help(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_pushinteger(L, -1);
  return 1;
}

int l_setlanguage(lua_State* L) {
  tk::set_global("LANGUAGE", luaL_checkstring(L, 1));
  return 0;
}

int l_getlanguage(lua_State* L) {
  lua_pushstring(L, tk::get_global("LANGUAGE"));
  return 1;
}

const luaL_Reg functions[] = {
    {"Flush", l_flush},
    {"Help", l_help},
    {"SetLanguage", l_setlanguage},
    {"GetLanguage", l_getlanguage},
    {nullptr, nullptr},
};

}  // namespace

namespace tk {

void global_callback_changed(const char* name, bool set) {
  if (std::strcmp(name, "IDLE_ACTION") == 0) {
    start_idle(set);
    return;
  }
  static bool watching = false;
  if (set && !watching && std::strncmp(name, "GLOBAL", 6) == 0) {
    gdk_event_handler_set(on_any_event, nullptr, nullptr);
    watching = true;
  }
}

}  // namespace tk

extern const tk::Module system_module{nullptr, functions};
