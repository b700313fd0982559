// spin and spinbox. A spin is a pair of small buttons, up and down; a
// click calls spin_cb(inc) with 1 or -1, times 2 with Shift, 10 with Ctrl
// and 100 with both, on the spin or else on the nearest parent that has
// one (a spinbox). A spinbox is a container without a widget that puts a
// spin at the right of its one child; the spin is its first child.
#include "callback.h"
#include "canvas.h"

#include <algorithm>

namespace {

using tk::Element;

constexpr int WIDTH = 16, HEIGHT = 24;

struct Spin : tk::State {
  int pressed = 0;  // the button held down: 1 up, -1 down
};

Spin& spin(Element& e) { return e.state_as<Spin>(); }

gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  const GdkRGBA bg = tk::background(e);
  GdkRGBA fg;
  GtkStyleContext* ctx = gtk_widget_get_style_context(w);
  gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &fg);
  const double half = height / 2.0;
  for (int dir : {1, -1}) {
    const double top = dir == 1 ? 0 : half;
    tk::fill_rect(cr, tk::shade(bg, spin(e).pressed == dir ? 0.8 : 0.95), 0, top, width, half);
    tk::set_source(cr, tk::shade(bg, 0.6));
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, top + 0.5, width - 1, half - 1);
    cairo_stroke(cr);
    // The arrow, pointing the button's way.
    const double s = std::min(width, static_cast<int>(half)) * 0.3, cx = width / 2.0, cy = top + half / 2;
    cairo_move_to(cr, cx - s, cy + s / 2 * dir);
    cairo_line_to(cr, cx + s, cy + s / 2 * dir);
    cairo_line_to(cr, cx, cy - s / 2 * dir);
    cairo_close_path(cr);
    tk::set_source(cr, fg);
    cairo_fill(cr);
  }
  tk::fade_if_inactive(w, cr, bg);
  return TRUE;
}

gboolean on_press(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  if (ev->button != 1 || ev->type != GDK_BUTTON_PRESS) return FALSE;
  const int dir = ev->y < gtk_widget_get_allocated_height(w) / 2.0 ? 1 : -1;
  spin(e).pressed = dir;
  gtk_widget_queue_draw(w);
  const bool shift = ev->state & GDK_SHIFT_MASK, ctrl = ev->state & GDK_CONTROL_MASK;
  const int factor = shift && ctrl ? 100 : ctrl ? 10 : shift ? 2 : 1;
  for (Element* p = &e; p; p = p->parent)
    if (tk::has_callback(*p, "spin_cb")) {
      tk::call(*p, "spin_cb", {dir * factor});
      break;
    }
  return TRUE;
}

gboolean on_release(GtkWidget* w, GdkEventButton*, gpointer data) {
  spin(*static_cast<Element*>(data)).pressed = 0;
  gtk_widget_queue_draw(w);
  return TRUE;
}

void map(Element& e) {
  e.widget = tk::new_canvas(false);
  gtk_widget_set_size_request(e.widget, WIDTH, HEIGHT);
  g_signal_connect(e.widget, "draw", G_CALLBACK(on_draw), &e);
  g_signal_connect(e.widget, "button-press-event", G_CALLBACK(on_press), &e);
  g_signal_connect(e.widget, "button-release-event", G_CALLBACK(on_release), &e);
}

void unmap(Element& e) { spin(e).pressed = 0; }

const char* const callbacks[] = {"spin_cb"};

const tk::ClassDef spin_class{
    .name = "spin",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .callbacks = callbacks,
};

// --- spinbox -------------------------------------------------------------

Element* child(Element& e) { return e.children.size() > 1 ? e.children[1] : nullptr; }

void natural(Element& e, int& w, int& h) {
  Element* c = child(e);
  Element* s = e.children.empty() ? nullptr : e.children.front();
  w = (c ? c->nat_w : 0) + (s ? s->nat_w : 0);
  h = std::max(c ? c->nat_h : 0, s ? s->nat_h : 0);
}

// The child at the left, the spin as high as it at the right.
void arrange(Element& e) {
  Element* s = e.children.empty() ? nullptr : e.children.front();
  const int sw = s ? s->nat_w : 0;
  int cw = 0, ch = s ? s->nat_h : 0;
  if (Element* c = child(e)) {
    cw = c->expand_h ? std::max(0, e.cur_w - sw) : c->nat_w;
    ch = c->expand_v ? e.cur_h : c->nat_h;
    tk::place_child(*c, e.x, e.y, cw, ch);
  }
  if (s) tk::place_child(*s, e.x + cw, e.y, sw, ch);
}

void create(Element& e) { tk::append(e, *tk::create(spin_class)); }

const tk::ClassDef spinbox_class{
    .name = "spinbox",
    .children = tk::Children::MANY,
    .max_children = 2,
    .create = create,
    .callbacks = callbacks,
    .layout = {natural, arrange},
};

}  // namespace

extern const tk::Module spin_module{&spin_class, nullptr};
extern const tk::Module spinbox_module{&spinbox_class, nullptr};
