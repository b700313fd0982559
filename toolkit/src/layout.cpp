// Layout: natural sizes, EXPAND, SIZE/RASTERSIZE and the client widget that
// places the controls of a dialog. As in the toolkit, boxes have no widget
// of their own: every control's widget sits in its dialog's client, and the
// client gives each one the position and size that the element tree asks for.
#include "element.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <utility>

namespace {

struct TkClient {
  GtkFixed parent;
  tk::Element* owner;
  tk::Element* only;  // the one child laid out here, or null for all
};

// The children that a client lays out.
std::span<tk::Element* const> laid_out_here(TkClient* c) {
  if (c->only) return {&c->only, 1};
  return c->owner->children;
}
struct TkClientClass {
  GtkFixedClass parent_class;
};

G_DEFINE_TYPE(TkClient, tk_client, GTK_TYPE_FIXED)

// The natural size of the client's content (its children stacked at 0,0).
void content_natural(TkClient* client, int& w, int& h) {
  w = h = 0;
  if (client->owner->cls->is_dialog) tk::normalize_pending();
  for (tk::Element* c : laid_out_here(client)) {
    tk::compute_natural(*c);
    w = std::max(w, c->nat_w);
    h = std::max(h, c->nat_h);
  }
}

void tk_client_preferred_width(GtkWidget* widget, int* min, int* nat) {
  int w, h;
  content_natural(reinterpret_cast<TkClient*>(widget), w, h);
  *min = *nat = w;
}

void tk_client_preferred_height(GtkWidget* widget, int* min, int* nat) {
  int w, h;
  content_natural(reinterpret_cast<TkClient*>(widget), w, h);
  *min = *nat = h;
}

// Gives each widget of the subtree its arranged place; stops at elements
// that have a client of their own, which places their children itself.
void allocate_tree(tk::Element& e, const GtkAllocation& base) {
  if (e.widget) {
    GtkRequisition min;
    gtk_widget_get_preferred_size(e.widget, &min, nullptr);
    GtkAllocation a{base.x + e.x, base.y + e.y, std::max(e.cur_w, min.width),
                    std::max(e.cur_h, min.height)};
    gtk_widget_size_allocate(e.widget, &a);
    if (e.client) return;
  }
  for (tk::Element* c : e.children) allocate_tree(*c, base);
}

void tk_client_size_allocate(GtkWidget* widget, GtkAllocation* alloc) {
  gtk_widget_set_allocation(widget, alloc);
  for (tk::Element* c : laid_out_here(reinterpret_cast<TkClient*>(widget))) {
    tk::compute_natural(*c);
    tk::place_child(*c, 0, 0, c->expand_h ? alloc->width : c->nat_w,
                    c->expand_v ? alloc->height : c->nat_h);
    allocate_tree(*c, *alloc);
  }
}

void tk_client_class_init(TkClientClass* klass) {
  GtkWidgetClass* wc = GTK_WIDGET_CLASS(klass);
  wc->get_preferred_width = tk_client_preferred_width;
  wc->get_preferred_height = tk_client_preferred_height;
  wc->size_allocate = tk_client_size_allocate;
}

void tk_client_init(TkClient*) {}

}  // namespace

namespace tk {

GtkWidget* new_client(Element& owner, Element* only) {
  auto* c = static_cast<TkClient*>(g_object_new(tk_client_get_type(), nullptr));
  c->owner = &owner;
  c->only = only;
  return GTK_WIDGET(c);
}

void char_size_of(const char* font, int& cw, int& ch) {
  // A font's metrics do not change while the program runs.
  static std::unordered_map<std::string, std::pair<int, int>> cache;
  const std::string key = font ? font : default_font();
  auto it = cache.find(key);
  if (it == cache.end()) {
    PangoFontDescription* desc = parse_font(key.c_str());
    PangoContext* ctx = gdk_pango_context_get();
    PangoFontMetrics* m = pango_context_get_metrics(ctx, desc, nullptr);
    const int w = std::max(1, PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m)));
    const int h = std::max(1, PANGO_PIXELS(pango_font_metrics_get_ascent(m) +
                                           pango_font_metrics_get_descent(m)));
    pango_font_metrics_unref(m);
    g_object_unref(ctx);
    pango_font_description_free(desc);
    it = cache.emplace(key, std::make_pair(w, h)).first;
  }
  cw = it->second.first;
  ch = it->second.second;
}

// SIZE is in units of the element's FONT (its own or inherited).
void char_size(Element& e, int& cw, int& ch) { char_size_of(get_attribute(e, "FONT"), cw, ch); }

void relayout(Element& e) {
  Element* d = dialog_of(e);
  if (!d || !d->is_mapped) return;
  if (&e == d) {
    // The dialog's own size: the window follows it, never below its natural
    // size (the client asks for that much).
    gtk_window_resize(GTK_WINDOW(d->widget), std::max(1, d->user_w), std::max(1, d->user_h));
    return;
  }
  for (Element* p = &e; p; p = p->parent)
    if (p->client) {
      gtk_widget_queue_resize(p->client);
      return;
    }
}

void refresh(Element& e) {
  relayout(e);
  Element* d = dialog_of(e);
  if (!d || !d->is_mapped || !d->client) return;
  GtkAllocation a;
  gtk_widget_get_allocation(d->client, &a);
  if (a.width > 1 || a.height > 1) tk_client_size_allocate(d->client, &a);
}

void update_widgets(Element& e) {
  if (e.widget) gtk_widget_queue_draw(e.widget);
  if (e.widget && !e.client) return;  // inner widgets redraw with it
  for (Element* c : e.children) update_widgets(*c);
}

void expand_flags(Element& e, bool& h, bool& v) {
  const char* x = get_attribute(e, "EXPAND");
  h = v = false;
  if (!x) return;
  if (strcasecmp(x, "YES") == 0) {
    h = v = true;
  } else if (strncasecmp(x, "HORIZONTAL", 10) == 0) {
    h = true;
  } else if (strncasecmp(x, "VERTICAL", 8) == 0) {
    v = true;
  }
}

void compute_natural(Element& e) {
  int w = 0, h = 0;
  // SIZE follows the font, which may have changed since SIZE was set.
  if (const char* size = stored(e, "SIZE")) {
    int sw, sh, cw, ch;
    if (parse_size(size, sw, sh)) {
      char_size(e, cw, ch);
      e.user_w = sw * cw / 4;
      e.user_h = sh * ch / 8;
    }
  }
  expand_flags(e, e.expand_h, e.expand_v);
  if (!e.children.empty()) {
    // A container expands only where one of its children does.
    // A child whose EXPAND is a FREE form (HORIZONTALFREE...) does not count.
    bool ch = false, cv = false;
    for (Element* c : e.children) {
      compute_natural(*c);
      const char* x = get_attribute(*c, "EXPAND");
      const size_t n = x ? std::strlen(x) : 0;
      if (n >= 4 && strcasecmp(x + n - 4, "FREE") == 0) continue;
      ch = ch || c->expand_h;
      cv = cv || c->expand_v;
    }
    e.expand_h = e.expand_h && ch;
    e.expand_v = e.expand_v && cv;
  }
  if (e.cls->layout.natural) {
    e.cls->layout.natural(e, w, h);
  } else if (e.widget) {
    GtkRequisition nat;
    gtk_widget_get_preferred_size(e.widget, nullptr, &nat);
    w = nat.width;
    h = nat.height;
  }
  if (e.cls->children == Children::NONE) {
    // A control's user size replaces its natural size...
    if (e.user_w) w = e.user_w;
    if (e.user_h) h = e.user_h;
  } else {
    // ...a container's can only make it larger than its children need.
    w = std::max(w, e.user_w);
    h = std::max(h, e.user_h);
  }
  e.nat_w = w;
  e.nat_h = h;
}

void place_child(Element& child, int x, int y, int w, int h) {
  child.x = x;
  child.y = y;
  child.cur_w = w;
  child.cur_h = h;
  if (child.cls->layout.arrange) child.cls->layout.arrange(child);
}

void stack_natural(Element& e, int& w, int& h) {
  w = h = 0;
  for (Element* c : e.children) {
    w = std::max(w, c->nat_w);
    h = std::max(h, c->nat_h);
  }
}

void stack_arrange(Element& e, int h, int v) {
  for (Element* c : e.children) {
    const int cw = c->expand_h ? e.cur_w : c->nat_w, ch = c->expand_v ? e.cur_h : c->nat_h;
    place_child(*c, e.x + (e.cur_w - cw) * h / 2, e.y + (e.cur_h - ch) * v / 2, cw, ch);
  }
}

// --- Attributes every element has ----------------------------------------

namespace {

void current_size(Element& e, int& w, int& h) {
  w = e.cur_w;
  h = e.cur_h;
  if (e.cls->is_dialog && e.widget) gtk_window_get_size(GTK_WINDOW(e.widget), &w, &h);
}

bool laid_out(Element& e) {
  int w, h;
  current_size(e, w, h);
  return e.is_mapped && (w || h);
}

}  // namespace

bool set_size(Element& e, const char* v) {
  int w, h, cw, ch;
  if (!parse_size(v, w, h)) return false;
  char_size(e, cw, ch);
  e.user_w = w * cw / 4;
  e.user_h = h * ch / 8;
  e.attrs.erase("RASTERSIZE");
  relayout(e);
  return true;
}

bool set_rastersize(Element& e, const char* v) {
  int w, h;
  if (!parse_size(v, w, h)) return false;
  e.user_w = w;
  e.user_h = h;
  e.attrs.erase("SIZE");
  relayout(e);
  return true;
}

// Both give the current size once the element is laid out, else what was set.
const char* get_size(Element& e) {
  if (!laid_out(e)) return nullptr;
  int w, h, cw, ch;
  current_size(e, w, h);
  char_size(e, cw, ch);
  // Rounded, so that a size set in these units reads back the same.
  return ret_printf("%dx%d", (w * 4 + cw / 2) / cw, (h * 8 + ch / 2) / ch);
}

const char* get_rastersize(Element& e) {
  if (!laid_out(e)) return nullptr;
  int w, h;
  current_size(e, w, h);
  return ret_printf("%dx%d", w, h);
}

bool set_relayout(Element& e, const char*) {
  relayout(e);
  return true;
}

const char* get_expand(Element& e) {
  if (const char* v = stored(e, "EXPAND")) return v;
  return e.cls->children == Children::NONE ? "NO" : "YES";
}

const char* get_position(Element& e) {
  return e.is_mapped ? ret_printf("%d,%d", e.x, e.y) : nullptr;
}

const char* get_screenposition(Element& e) {
  if (!e.is_mapped) return nullptr;
  Element* d = dialog_of(e);
  if (!d) return nullptr;
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(d->widget), &ox, &oy);
  if (&e == d) return ret_printf("%d,%d", ox, oy);
  // Widgets translate themselves; boxes are offsets in their client.
  GtkWidget* from = e.widget;
  int dx = 0, dy = 0;
  if (!from) {
    from = native_container(e);
    dx = e.x;
    dy = e.y;
  }
  int x = 0, y = 0;
  if (!from || !gtk_widget_translate_coordinates(from, d->widget, 0, 0, &x, &y)) return nullptr;
  return ret_printf("%d,%d", ox + x + dx, oy + y + dy);
}

const char* get_charsize(Element& e) {
  int cw, ch;
  char_size(e, cw, ch);
  return ret_printf("%dx%d", cw, ch);
}

}  // namespace tk
