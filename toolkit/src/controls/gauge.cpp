// gauge: a bar that shows VALUE between MIN and MAX, with the percentage
// (or TEXT) written over it, or as a row of dashes; drawn with cairo.
#include "canvas.h"
#include "element.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

namespace {

using tk::Element;

struct Gauge : tk::State {
  bool no_backcolor = false;  // BACKCOLOR was set to nothing: the parent's colour shows
};

Gauge& gauge(Element& e) {
  if (!e.state) e.state = std::make_unique<Gauge>();
  return e.data<Gauge>();
}

bool vertical(Element& e) {
  const char* v = tk::get_attribute(e, "ORIENTATION");
  return v && strcasecmp(v, "VERTICAL") == 0;
}

// VALUE as set (its get handler returns it clipped).
double raw_value(Element& e) {
  double v = 0;
  tk::to_double(tk::stored(e, "VALUE"), v);
  return v;
}

double clamped_value(Element& e, double min, double max) {
  return std::clamp(raw_value(e), std::min(min, max), std::max(min, max));
}

gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  const GdkRGBA parent_bg = tk::background(e);
  const GdkRGBA bg = gauge(e).no_backcolor ? parent_bg : tk::attr_color(e, "BACKCOLOR", "220 220 220");
  const GdkRGBA fg = tk::attr_color(e, "FGCOLOR", "0 120 220");
  tk::fill_rect(cr, parent_bg, 0, 0, width, height);
  const int border = tk::draw_border(e, cr, width, height, "160 160 160");
  int pad_w = 0, pad_h = 0;
  tk::parse_size(tk::get_attribute(e, "PADDING"), pad_w, pad_h);
  const double x0 = border + pad_w, y0 = border + pad_h;
  const double iw = width - 2 * x0, ih = height - 2 * y0;
  if (iw <= 0 || ih <= 0) return TRUE;
  tk::fill_rect(cr, bg, border, border, width - 2 * border, height - 2 * border);

  const double min = tk::attr_double(e, "MIN", 0), max = tk::attr_double(e, "MAX", 1);
  const double part = max > min ? (clamped_value(e, min, max) - min) / (max - min) : 0;
  const bool vert = vertical(e);
  const double length = vert ? ih : iw, thick = vert ? iw : ih;
  // The filled part, from the left or from the bottom; r() maps a span
  // along the bar to a rectangle.
  auto r = [&](double from, double len) {
    if (vert)
      cairo_rectangle(cr, x0, y0 + ih - from - len, iw, len);
    else
      cairo_rectangle(cr, x0 + from, y0, len, ih);
  };
  const double filled = std::round(length * part);
  tk::set_source(cr, fg);
  if (tk::is_yes(tk::get_attribute(e, "DASHED"))) {
    // Dashes as long as two thirds of the bar's thickness, a third apart.
    const double dash = std::max(2.0, std::round(thick * 2 / 3)), gap = std::max(1.0, std::round(dash / 2));
    for (double p = 0; p + dash <= filled + 0.5; p += dash + gap) r(p, dash);
    cairo_fill(cr);
  } else {
    r(0, filled);
    cairo_fill(cr);
    if (tk::is_yes(tk::get_attribute(e, "SHOWTEXT"))) {
      const char* given = tk::get_attribute(e, "TEXT");
      char percent[32];
      std::snprintf(percent, sizeof percent, "%.1f%%", 100 * part);
      PangoLayout* layout = gtk_widget_create_pango_layout(w, given ? given : percent);
      PangoFontDescription* font = tk::parse_font(tk::get_attribute(e, "FONT"));
      pango_layout_set_font_description(layout, font);
      pango_font_description_free(font);
      int tw, th;
      pango_layout_get_pixel_size(layout, &tw, &th);
      const double tx = x0 + (iw - tw) / 2, ty = y0 + (ih - th) / 2;
      // In the gauge's colour over the background, in the background's
      // colour over the filled part.
      for (const bool over_fill : {false, true}) {
        cairo_save(cr);
        cairo_rectangle(cr, x0, y0, iw, ih);
        cairo_clip(cr);
        if (over_fill) {
          r(0, filled);
          cairo_clip(cr);
        } else {
          cairo_new_path(cr);
          cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
          cairo_rectangle(cr, x0, y0, iw, ih);
          r(0, filled);
          cairo_clip(cr);
        }
        tk::set_source(cr, over_fill ? bg : fg);
        cairo_move_to(cr, tx, ty);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
      }
      g_object_unref(layout);
    }
  }
  tk::fade_if_inactive(w, cr, parent_bg);
  return TRUE;
}

void map(Element& e) {
  tk::initial_size(e, "SIZE", vertical(e) ? "14x120" : "120x14");
  e.widget = tk::new_canvas(tk::is_yes(tk::get_attribute(e, "CANFOCUS")));
  g_signal_connect(e.widget, "draw", G_CALLBACK(on_draw), &e);
}

bool set_backcolor(Element& e, const char* v) {
  if (!tk::set_color_redraw(e, v)) return false;
  gauge(e).no_backcolor = !v;
  return true;
}

const char* get_backcolor(Element& e) {
  if (!e.state || !gauge(e).no_backcolor) return nullptr;
  const GdkRGBA c = tk::background(e);
  return tk::ret_printf("%ld %ld %ld", std::lround(c.red * 255), std::lround(c.green * 255),
                        std::lround(c.blue * 255));
}

// VALUE reads back as set while it is within MIN and MAX, else clipped.
const char* get_value(Element& e) {
  const double min = tk::attr_double(e, "MIN", 0), max = tk::attr_double(e, "MAX", 1);
  const double c = clamped_value(e, min, max);
  return raw_value(e) == c ? nullptr : tk::ret_printf("%.15g", c);
}

bool set_canfocus(Element& e, const char* v) {
  if (e.widget) gtk_widget_set_can_focus(e.widget, tk::is_yes(v));
  return true;
}

const tk::AttrDef attributes[] = {
    {"VALUE", "0", tk::set_number_redraw, get_value, tk::ATTR_NOT_MAPPED},
    {"MIN", "0", tk::set_number_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"MAX", "1", tk::set_number_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"SHOWTEXT", "YES", tk::set_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"TEXT", nullptr, tk::set_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"DASHED", "NO", tk::set_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"PADDING", "0x0", tk::set_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"ORIENTATION", "HORIZONTAL", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"FGCOLOR", "0 120 220", tk::set_color_redraw, nullptr, tk::ATTR_INHERIT | tk::ATTR_NOT_MAPPED},
    {"BACKCOLOR", "220 220 220", set_backcolor, get_backcolor, tk::ATTR_NOT_MAPPED},
    {"FLAT", "NO", tk::set_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"FLATCOLOR", "160 160 160", tk::set_color_redraw, nullptr, tk::ATTR_NOT_MAPPED},
    {"CANFOCUS", "NO", set_canfocus, nullptr, tk::ATTR_NOT_MAPPED},
};

const tk::ClassDef gauge_class{
    .name = "gauge",
    .children = tk::Children::NONE,
    .map = map,
    .attributes = attributes,
};

}  // namespace

extern const tk::Module gauge_module{&gauge_class, nullptr};
