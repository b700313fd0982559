// expander: a container without a widget for one child that its bar shows
// or hides (STATE OPEN or CLOSE). The bar (its first child) is at the
// TOP, BOTTOM, LEFT or RIGHT (BARPOSITION) and shows an arrow, with TITLE
// beside it at the top, where IMAGE (IMAGEOPEN when open) may replace it.
// A click on the bar calls openclose_cb(state), 1 for open and 0 for
// closed, which can refuse with IGNORE, then changes STATE and calls
// action. The child is hidden through its VISIBLE.
#include "bar.h"
#include "callback.h"
#include "canvas.h"
#include "image.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

using tk::Element;
using tk::Side;

Side position(Element& e) {
  const char* v = tk::get_attribute(e, "BARPOSITION");
  if (v && strcasecmp(v, "BOTTOM") == 0) return Side::BOTTOM;
  if (v && strcasecmp(v, "LEFT") == 0) return Side::LEFT;
  if (v && strcasecmp(v, "RIGHT") == 0) return Side::RIGHT;
  return Side::TOP;
}

bool sideways(Element& e) { return tk::sideways(position(e)); }
bool is_open(Element& e) {
  const char* v = tk::get_attribute(e, "STATE");
  return !(v && strcasecmp(v, "CLOSE") == 0);
}

Element* child(Element& e) { return e.children.size() > 1 ? e.children[1] : nullptr; }

// A text line and 5 pixels, unless BARSIZE says otherwise.
int bar_size(Element& e) {
  int cw, ch;
  tk::char_size(e, cw, ch);
  return std::max(0, tk::attr_int(e, "BARSIZE", ch + 5));
}

// The title as the bar shows it (at the top only), in the bar's font.
PangoLayout* title_layout(Element& e) {
  const char* title = tk::get_attribute(e, "TITLE");
  Element* b = tk::bar_of(e);
  if (!title || !*title || position(e) != Side::TOP || !b || !b->widget) return nullptr;
  return gtk_widget_create_pango_layout(b->widget, title);
}

// At the top, IMAGE (IMAGEOPEN when open) takes the arrow's place.
GdkPixbuf* handler_image(Element& e) {
  if (position(e) != Side::TOP) return nullptr;
  GdkPixbuf* open = is_open(e) ? tk::image_pixbuf(tk::get_attribute(e, "IMAGEOPEN")) : nullptr;
  return open ? open : tk::image_pixbuf(tk::get_attribute(e, "IMAGE"));
}

// The room of the arrow (or image) before the title: at least 20 pixels
// for an image.
int handler_width(Element& e) {
  GdkPixbuf* p = handler_image(e);
  return p ? std::max(20, gdk_pixbuf_get_width(p) + 4) : bar_size(e);
}

void show_child(Element& e) {
  if (Element* c = child(e)) tk::set_attribute(*c, "VISIBLE", is_open(e) ? "YES" : "NO");
  tk::relayout(e);
  tk::redraw_bar(e);
}

void natural(Element& e, int& w, int& h) {
  Element* c = is_open(e) ? child(e) : nullptr;
  const int bar = bar_size(e);
  int title = handler_width(e);
  if (PangoLayout* l = title_layout(e)) {
    int tw, th;
    pango_layout_get_pixel_size(l, &tw, &th);
    title += tw + bar / 2;
    g_object_unref(l);
  }
  if (sideways(e)) {
    w = bar + (c ? c->nat_w : 0);
    h = std::max(c ? c->nat_h : 0, bar);
  } else {
    w = std::max(c ? c->nat_w : 0, title);
    h = bar + (c ? c->nat_h : 0);
  }
  // Closed, nothing grows where the child would be.
  if (!c) (sideways(e) ? e.expand_h : e.expand_v) = false;
}

void arrange(Element& e) {
  GdkRectangle r;
  tk::place_bar(e, position(e), bar_size(e), r);
  if (Element* c = child(e))
    tk::place_child(*c, r.x, r.y, c->expand_h ? r.width : std::min(r.width, c->nat_w),
                    c->expand_v ? r.height : std::min(r.height, c->nat_h));
}

void draw_arrow(cairo_t* cr, Side p, bool open, double cx, double cy, double size, const GdkRGBA& fg) {
  double angle = 0;  // radians the arrow points at, 0 to the right, clockwise
  switch (p) {
    case Side::TOP: angle = open ? G_PI / 2 : 0; break;
    case Side::BOTTOM: angle = open ? -G_PI / 2 : 0; break;
    case Side::LEFT: angle = open ? 0 : G_PI / 2; break;
    case Side::RIGHT: angle = open ? G_PI : G_PI / 2; break;
  }
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_move_to(cr, size / 2, 0);
  cairo_line_to(cr, -size / 2, -size / 2);
  cairo_line_to(cr, -size / 2, size / 2);
  cairo_close_path(cr);
  cairo_restore(cr);
  tk::set_source(cr, fg);
  cairo_fill(cr);
}

// An arrow that points the way the child opens (right when closed, then
// down, at the top), or the image in its place.
void draw(Element& e, GtkWidget* w, cairo_t* cr) {
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  const char* back = tk::get_attribute(e, "BACKCOLOR");
  GdkRGBA bg;
  if (!tk::parse_color(back, bg)) bg = tk::background(e);
  tk::fill_rect(cr, bg, 0, 0, width, height);
  GdkRGBA fg;
  GtkStyleContext* ctx = gtk_widget_get_style_context(w);
  gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &fg);
  tk::parse_color(tk::get_attribute(e, "FORECOLOR"), fg);
  const Side p = position(e);
  const bool open = is_open(e);
  const int bar = bar_size(e);
  PangoLayout* title = title_layout(e);
  const int room = handler_width(e);
  // The arrow's box: at the left when there is a title, else centred.
  const double size = std::min(std::min(width, height), bar) * 0.5;
  const double cx = title ? room / 2.0 : width / 2.0, cy = height / 2.0;
  if (GdkPixbuf* image = handler_image(e)) {
    gdk_cairo_set_source_pixbuf(cr, image, std::floor(cx - gdk_pixbuf_get_width(image) / 2.0),
                                std::floor(cy - gdk_pixbuf_get_height(image) / 2.0));
    cairo_paint(cr);
  } else {
    draw_arrow(cr, p, open, cx, cy, size, fg);
  }
  if (title) {
    int tw, th;
    pango_layout_get_pixel_size(title, &tw, &th);
    cairo_move_to(cr, room, (height - th) / 2.0);
    pango_cairo_show_layout(cr, title);
    g_object_unref(title);
  }
  tk::fade_if_inactive(w, cr, bg);
}

void on_press(Element& e) {
  const bool open = !is_open(e);
  if (tk::call(e, "openclose_cb", {open ? 1 : 0}) == tk::IGNORE || !tk::alive(&e)) return;
  tk::set_attribute(e, "STATE", open ? "OPEN" : "CLOSE");
  tk::call(e, "action");
}

const char* cursor(Element&) { return "HAND"; }

const tk::BarHooks hooks{draw, on_press, nullptr, nullptr, cursor};

void create(Element& e) { tk::add_bar(e, hooks); }

void map(Element& e) { show_child(e); }

bool set_state(Element& e, const char* v) {
  tk::keep(e, "STATE", v);
  show_child(e);
  return false;
}

// TITLE, BARSIZE and the images change the layout and the bar.
bool set_relayout_bar(Element& e, const char* v) {
  tk::redraw_bar(e);
  return tk::set_relayout(e, v);
}

const tk::AttrDef attributes[] = {
    {"STATE", "OPEN", set_state, nullptr, tk::ATTR_NOT_MAPPED},
    {"TITLE", nullptr, set_relayout_bar, nullptr, tk::ATTR_NOT_MAPPED},
    {"BARPOSITION", "TOP", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"BARSIZE", nullptr, set_relayout_bar, nullptr, tk::ATTR_NOT_MAPPED},
    {"FORECOLOR", nullptr, tk::set_bar_look, nullptr, tk::ATTR_NOT_MAPPED},
    {"BACKCOLOR", nullptr, tk::set_bar_look, nullptr, tk::ATTR_NOT_MAPPED},
    {"AUTOSHOW", "NO", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"IMAGE", nullptr, set_relayout_bar, nullptr, tk::ATTR_NOT_MAPPED},
    {"IMAGEOPEN", nullptr, set_relayout_bar, nullptr, tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"action", "openclose_cb", "extrabutton_cb"};

const tk::ClassDef expander_class{
    .name = "expander",
    .children = tk::Children::MANY,
    .max_children = 2,
    .create = create,
    .map = map,
    .attributes = attributes,
    .callbacks = callbacks,
    .layout = {natural, arrange},
    .children_changed = show_child,
};

}  // namespace

extern const tk::Module expander_module{&expander_class, nullptr};
