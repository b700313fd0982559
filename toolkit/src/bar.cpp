// The bar of sbox, split and expander (bar.h): a drawing area whose owner
// draws it and follows the mouse on it.
#include "bar.h"

#include "canvas.h"
#include "cursor.h"

#include <algorithm>
#include <memory>

namespace {

using tk::Element;

struct Bar : tk::State {
  const tk::BarHooks* hooks = nullptr;
  bool pressed = false;
  double root_x = 0, root_y = 0;  // where the press was, on the screen
};

Bar& bar(Element& e) { return e.data<Bar>(); }

gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  if (e.parent && bar(e).hooks->draw) bar(e).hooks->draw(*e.parent, w, cr);
  return TRUE;
}

gboolean on_press(GtkWidget*, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  if (ev->button != 1 || ev->type != GDK_BUTTON_PRESS || !e.parent) return FALSE;
  Bar& b = bar(e);
  b.pressed = true;
  b.root_x = ev->x_root;
  b.root_y = ev->y_root;
  if (b.hooks->press) b.hooks->press(*e.parent);
  return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Bar& b = bar(e);
  if (b.pressed && e.parent && b.hooks->drag) b.hooks->drag(*e.parent, ev->x_root - b.root_x, ev->y_root - b.root_y);
  return TRUE;
}

gboolean on_release(GtkWidget*, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  Bar& b = bar(e);
  if (ev->button != 1 || !b.pressed) return FALSE;
  b.pressed = false;
  if (e.parent && b.hooks->release) b.hooks->release(*e.parent);
  return TRUE;
}

void map(Element& e) {
  e.widget = tk::new_canvas(false);
  g_signal_connect(e.widget, "draw", G_CALLBACK(on_draw), &e);
  g_signal_connect(e.widget, "button-press-event", G_CALLBACK(on_press), &e);
  g_signal_connect(e.widget, "motion-notify-event", G_CALLBACK(on_motion), &e);
  g_signal_connect(e.widget, "button-release-event", G_CALLBACK(on_release), &e);
  if (e.parent && bar(e).hooks->cursor) tk::set_cursor(e.widget, bar(e).hooks->cursor(*e.parent));
}

void unmap(Element& e) { bar(e).pressed = false; }

// Not in controls/list.h: there is no iup.canvas for it.
const tk::ClassDef bar_class{
    .name = "canvas",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
};

}  // namespace

namespace tk {

void add_bar(Element& owner, const BarHooks& hooks) {
  Element* b = create(bar_class);
  auto s = std::make_unique<Bar>();
  s->hooks = &hooks;
  b->state = std::move(s);
  append(owner, *b);
}

void draw_grip(Element& owner, GtkWidget* bar, cairo_t* cr) {
  const int w = gtk_widget_get_allocated_width(bar), h = gtk_widget_get_allocated_height(bar);
  fill_rect(cr, background(owner), 0, 0, w, h);
  const char* grip = get_attribute(owner, "SHOWGRIP");
  if (grip && !is_yes(grip)) return;
  const GdkRGBA c = attr_color(owner, "COLOR", "192 192 192");
  const bool across = w < h;  // a vertical bar: dots from top to bottom
  const int length = across ? h : w, thick = across ? w : h;
  for (int p = length / 2 - 20; p <= length / 2 + 20; p += 5) {
    if (p < 1 || p + 2 > length) continue;
    const double x = across ? (thick - 2) / 2.0 : p, y = across ? p : (thick - 2) / 2.0;
    fill_rect(cr, shade(c, 0.5), x, y, 2, 2);
    fill_rect(cr, shade(c, 1.5), x + 1, y + 1, 1, 1);
  }
}

void redraw_bar(Element& owner) {
  if (Element* b = bar_of(owner); b && b->widget) gtk_widget_queue_draw(b->widget);
}

bool set_bar_look(Element& owner, const char* v) {
  GdkRGBA c;
  if (v && !parse_color(v, c)) return false;
  redraw_bar(owner);
  return true;
}

void place_bar(Element& owner, Side side, int thick, GdkRectangle& content) {
  const bool across = sideways(side);
  content = {owner.x, owner.y, owner.cur_w, owner.cur_h};
  (across ? content.width : content.height) = std::max(0, (across ? owner.cur_w : owner.cur_h) - thick);
  if (side == Side::LEFT) content.x += thick;
  if (side == Side::TOP) content.y += thick;
  Element* b = bar_of(owner);
  if (!b) return;
  if (across)
    place_child(*b, side == Side::RIGHT ? owner.x + content.width : owner.x, owner.y, thick, owner.cur_h);
  else
    place_child(*b, owner.x, side == Side::BOTTOM ? owner.y + content.height : owner.y, owner.cur_w, thick);
}

Element* bar_of(Element& owner) {
  return !owner.children.empty() && owner.children.front()->cls == &bar_class ? owner.children.front() : nullptr;
}

}  // namespace tk
