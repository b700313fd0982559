// The bar that sbox, split and expander keep as their first child: an
// element of its own (a canvas, as the toolkit documents), which draws
// itself and passes mouse presses and drags on to its owner's hooks.
#pragma once

#include "element.h"

namespace tk {

struct BarHooks {
  void (*draw)(Element& owner, GtkWidget* bar, cairo_t* cr);
  // Button 1: pressed, dragged by dx, dy since the press, released. Any
  // may be null.
  void (*press)(Element& owner);
  void (*drag)(Element& owner, double dx, double dy);
  void (*release)(Element& owner);
  // The pointer's shape over the bar (a CURSOR value), or null.
  const char* (*cursor)(Element& owner);
};

// Appends a bar to `owner` (from its class's create hook).
void add_bar(Element& owner, const BarHooks& hooks);
// The owner's bar, its first child; null when it has none.
Element* bar_of(Element& owner);
// The side of its owner that a bar runs along (sbox, expander).
enum class Side { TOP, BOTTOM, LEFT, RIGHT };
inline bool sideways(Side s) { return s == Side::LEFT || s == Side::RIGHT; }
// Places the owner's bar, `thick` pixels across, along `side` of the
// owner's area; `content` gets the rest of the area, for the child.
void place_bar(Element& owner, Side side, int thick, GdkRectangle& content);
// The look of the bars that resize (sbox, split): the background that the
// owner shows, with a grip of dots along the middle in the owner's COLOR.
void draw_grip(Element& owner, GtkWidget* bar, cairo_t* cr);
// Redraws the owner's bar.
void redraw_bar(Element& owner);
// The set handler of attributes that change only the bar's look (COLOR).
bool set_bar_look(Element& owner, const char* v);

}  // namespace tk
