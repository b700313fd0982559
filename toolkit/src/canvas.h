// What the controls that draw themselves with cairo share (matrix, cells,
// colorbar, colorbrowser, dial, gauge): their drawing area, their
// documented initial size, numbers and colours from attributes, and the
// border and inactive look they have in common.
#pragma once

#include "element.h"

namespace tk {

// A drawing area for e that gets button, motion, scroll, key and focus
// events; it takes the focus (by Tab, and by a click through
// tk::focus_on_click) when `focusable`.
GtkWidget* new_canvas(bool focusable);
void focus_on_click(GtkWidget* w);

// Gives e its documented initial size at map, `name` ("SIZE" or
// "RASTERSIZE") set to `value`, unless the script set either itself.
void initial_size(Element& e, const char* name, const char* value);

// Queues a redraw of e's widget, if it has one.
void redraw(Element& e);

// Set handlers of attributes that only change the drawing: they redraw e,
// and the colour and number ones refuse what is not a colour or a number.
bool set_redraw(Element& e, const char* v);
bool set_color_redraw(Element& e, const char* v);
bool set_number_redraw(Element& e, const char* v);
// The same for controls with BUFFERIZE, whose YES holds redraws back
// (and whose NO redraws at once).
void update(Element& e);
bool set_update(Element& e, const char* v);
bool set_color_update(Element& e, const char* v);
bool set_bufferize(Element& e, const char* v);

// An attribute (as get_attribute reads it) as a number; `def` when it is
// unset or not a number.
int attr_int(Element& e, const char* name, int def);
double attr_double(Element& e, const char* name, double def);
// A number from a whole text; false when v is null or not a number.
bool to_double(const char* v, double& out);

// A colour attribute, or `fallback` ("R G B") when it is unset or invalid.
GdkRGBA attr_color(Element& e, const char* name, const char* fallback);
// The colour that e is painted on: BGCOLOR of e or its parents, else the
// dialog's background.
GdkRGBA background(Element& e);
// c lighter (f > 1) or darker (f < 1).
GdkRGBA shade(const GdkRGBA& c, double f);

void set_source(cairo_t* cr, const GdkRGBA& c);
void fill_rect(cairo_t* cr, const GdkRGBA& c, double x, double y, double w, double h);

// The border that canvas controls draw around themselves: 3 pixels sunken,
// or with FLAT=YES 1 pixel of FLATCOLOR (`flat_color` when unset). Returns
// its width, which border_width tells without drawing.
int draw_border(Element& e, cairo_t* cr, int w, int h, const char* flat_color);
int border_width(Element& e);

// An inactive control is drawn faded into `bg`.
void fade_if_inactive(GtkWidget* w, cairo_t* cr, const GdkRGBA& bg);

}  // namespace tk
