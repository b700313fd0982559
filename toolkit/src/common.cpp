// Attributes every element has that change how its widget looks or reacts:
// ACTIVE, VISIBLE, TIP, FGCOLOR, BGCOLOR and FONT. They work on whatever
// widget a control's map made, so controls declare nothing for them.
//
// Colours and fonts go to GTK as CSS: each styled element has one provider,
// attached to the style contexts of its own widgets (not those of child
// elements), with rules for those widgets' main nodes only, so that parts
// such as the selection or a check mark keep the theme's look.
#include "element.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace tk {

namespace {

const char* const STYLE_KEY = "tk-style";

bool is_no(const char* v) { return v && strcasecmp(v, "NO") == 0; }

// The value an inheritable attribute takes on e while its set handler runs:
// `v` is e's new value, or the parent's when e is told of a change there;
// null means e's own value is going and the parents' applies.
const char* pending(Element& e, const char* name, const char* v) {
  if (v) return v;
  return e.parent ? inherited(*e.parent, name) : nullptr;
}

// The value of an inheritable attribute, with the one being set replaced.
const char* effective(Element& e, const char* name, const char* set_name, const char* v) {
  return std::strcmp(name, set_name) == 0 ? pending(e, name, v) : inherited(e, name);
}

std::string css_color(const GdkRGBA& c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "rgba(%ld,%ld,%ld,%.3f)", std::lround(c.red * 255),
                std::lround(c.green * 255), std::lround(c.blue * 255), c.alpha);
  return buf;
}

// The widgets that make up e itself: its widget and their inner widgets,
// down to (not into) the widgets of child elements.
void own_widgets(Element& e, GtkWidget* w, std::vector<GtkWidget*>& out) {
  out.push_back(w);
  if (w == e.client || !GTK_IS_CONTAINER(w)) return;
  struct Walk {
    Element* e;
    std::vector<GtkWidget*>* out;
  } walk{&e, &out};
  gtk_container_forall(
      GTK_CONTAINER(w),
      [](GtkWidget* child, gpointer data) {
        auto* k = static_cast<Walk*>(data);
        if (element_of(child) == k->e) own_widgets(*k->e, child, *k->out);
      },
      &walk);
}

// CSS for a font: family, size, weight, style and one decoration.
std::string css_font(const char* font) {
  bool underline = false, strikeout = false;
  PangoFontDescription* d = parse_font(font, &underline, &strikeout);
  std::string css;
  if (const char* fam = pango_font_description_get_family(d)) {
    std::string clean;
    for (const char* p = fam; *p; ++p)
      if (*p != '"' && *p != '\\' && *p != ';' && *p != '}' && *p != '{') clean += *p;
    css += "font-family: \"" + clean + "\"; ";
  }
  if (const int size = pango_font_description_get_size(d)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "font-size: %g%s; ", static_cast<double>(size) / PANGO_SCALE,
                  pango_font_description_get_size_is_absolute(d) ? "px" : "pt");
    css += buf;
  }
  css += "font-weight: " + std::to_string(pango_font_description_get_weight(d)) + "; ";
  switch (pango_font_description_get_style(d)) {
    case PANGO_STYLE_ITALIC: css += "font-style: italic; "; break;
    case PANGO_STYLE_OBLIQUE: css += "font-style: oblique; "; break;
    case PANGO_STYLE_NORMAL: css += "font-style: normal; "; break;
  }
  // GTK takes one decoration line; underline wins when both are asked for.
  if (underline)
    css += "text-decoration-line: underline; ";
  else if (strikeout)
    css += "text-decoration-line: line-through; ";
  pango_font_description_free(d);
  return css;
}

// Rebuilds e's CSS from its FGCOLOR, BGCOLOR and FONT; the attribute being
// set is `set_name` with value v (see pending()).
void apply_style(Element& e, const char* set_name, const char* v) {
  if (!e.widget) return;
  std::string body, background;
  GdkRGBA c;
  if (parse_color(effective(e, "FGCOLOR", set_name, v), c)) body += "color: " + css_color(c) + "; ";
  if (parse_color(effective(e, "BGCOLOR", set_name, v), c))
    background = "background-color: " + css_color(c) + "; background-image: none; ";
  // Only a font set in the tree or as DEFAULTFONT; otherwise the theme's.
  const char* f = effective(e, "FONT", set_name, v);
  if (!f) f = get_global("DEFAULTFONT");
  if (f) body += css_font(f);

  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(e.widget), STYLE_KEY));
  if (!provider && body.empty() && background.empty()) return;
  std::vector<GtkWidget*> widgets;
  own_widgets(e, e.widget, widgets);
  if (!provider) {
    provider = gtk_css_provider_new();
    g_object_set_data_full(G_OBJECT(e.widget), STYLE_KEY, provider, g_object_unref);
    for (GtkWidget* w : widgets)
      gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(provider),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  std::set<std::string> names;
  for (GtkWidget* w : widgets) names.insert(gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(w)));
  std::string all, painted;
  for (const std::string& n : names) {
    // A text view paints its text area in a node of its own.
    const std::string sel = n == "textview" ? "textview, textview text" : n;
    all += (all.empty() ? "" : ", ") + sel;
    // A separator's line is its background: BGCOLOR would hide it.
    if (n != "separator") painted += (painted.empty() ? "" : ", ") + sel;
  }
  std::string css;
  if (!body.empty()) css += all + " { " + body + "}\n";
  if (!background.empty() && !painted.empty()) css += painted + " { " + background + "}\n";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
}

// The theme's colour of a widget's main node, as "R G B".
const char* theme_color(GtkWidget* w, const char* property) {
  GtkStyleContext* ctx = gtk_widget_get_style_context(w);
  GdkRGBA* c = nullptr;
  gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), property, &c, nullptr);
  if (!c) return nullptr;
  const bool seen = c->alpha > 0;
  const char* r = ret_printf("%d %d %d", static_cast<int>(std::lround(c->red * 255)),
                             static_cast<int>(std::lround(c->green * 255)),
                             static_cast<int>(std::lround(c->blue * 255)));
  gdk_rgba_free(c);
  return seen ? r : nullptr;
}

// The widget that shows e (a box shows through its native parent's).
GtkWidget* shown_by(Element& e) {
  for (Element* p = &e; p; p = p->parent)
    if (p->widget) return p->widget;
  return nullptr;
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) {
    return std::isdigit(static_cast<unsigned char>(ch)) != 0;
  });
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  size_t b = s.find_first_not_of(' ');
  while (b != std::string::npos) {
    const size_t e = std::min(s.find(' ', b), s.size());
    out.push_back(s.substr(b, e - b));
    b = s.find_first_not_of(' ', e);
  }
  return out;
}

// The old font names, FACE_STYLE_SIZE ("HELVETICA_BOLD_12"), in the common
// form ("Helvetica, Bold 12"); other values as they are.
std::string from_old_name(const std::string& v) {
  static const char* const faces[] = {"Helvetica", "Courier", "Times"};
  static const char* const styles[][2] = {{"NORMAL", ""}, {"ITALIC", " Italic"}, {"BOLD", " Bold"}};
  for (const char* face : faces)
    for (const auto& style : styles) {
      const std::string prefix = std::string(face) + "_" + style[0] + "_";
      if (v.size() > prefix.size() && strncasecmp(v.c_str(), prefix.c_str(), prefix.size()) == 0 &&
          all_digits(v.substr(prefix.size())))
        return std::string(face) + "," + style[1] + " " + v.substr(prefix.size());
    }
  return v;
}


}  // namespace

// --- Shared helpers (element.h) ----------------------------------------------

std::string font_name(const PangoFontDescription* d) {
  const char* family = pango_font_description_get_family(d);
  std::string s = family ? family : "Sans";
  s += ",";
  if (pango_font_description_get_weight(d) >= PANGO_WEIGHT_BOLD) s += " Bold";
  if (pango_font_description_get_style(d) != PANGO_STYLE_NORMAL) s += " Italic";
  const int size = pango_font_description_get_size(d);
  const int n = size ? (size + PANGO_SCALE / 2) / PANGO_SCALE : 10;
  s += " " + std::to_string(pango_font_description_get_size_is_absolute(d) ? -n : n);
  return s;
}

bool parse_color(const char* v, GdkRGBA& c) {
  if (!v) return false;
  int rgba[4] = {0, 0, 0, 255};
  while (*v == ' ') ++v;
  if (*v == '#') {
    unsigned r, g, b;
    char end;
    if (std::strlen(v) != 7 || std::sscanf(v, "#%2x%2x%2x%c", &r, &g, &b, &end) != 3) return false;
    rgba[0] = static_cast<int>(r);
    rgba[1] = static_cast<int>(g);
    rgba[2] = static_cast<int>(b);
  } else {
    int n = 0;
    const char* p = v;
    while (*p && n < 4) {
      char* end = nullptr;
      const long x = std::strtol(p, &end, 10);
      if (end == p || x < 0 || x > 255) return false;
      rgba[n++] = static_cast<int>(x);
      p = end;
      while (*p == ' ') ++p;
    }
    if (*p || n < 3) return false;
  }
  c = {rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0};
  return true;
}

PangoFontDescription* parse_font(const char* font, bool* underline, bool* strikeout) {
  const std::string described = from_old_name(font ? font : "");
  // The face list ends at the comma; Pango reads the rest but for
  // Underline and Strikeout, which are not its words, and sizes in pixels,
  // which it writes "12px" where the toolkit writes -12.
  const size_t comma = described.find(',');
  std::string pango = comma == std::string::npos ? "" : described.substr(0, comma + 1);
  bool u = false, s = false;
  for (const std::string& w : words(comma == std::string::npos ? described : described.substr(comma + 1))) {
    if (strcasecmp(w.c_str(), "Underline") == 0)
      u = true;
    else if (strcasecmp(w.c_str(), "Strikeout") == 0)
      s = true;
    else if (w.size() > 1 && w[0] == '-' && all_digits(w.substr(1)))
      pango += " " + w.substr(1) + "px";
    else
      pango += " " + w;
  }
  if (underline) *underline = u;
  if (strikeout) *strikeout = s;
  return pango_font_description_from_string(pango.c_str());
}

const char* default_font() {
  if (const char* g = get_global("DEFAULTFONT")) return g;
  static std::string name;
  if (name.empty()) {
    gchar* sys = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &sys, nullptr);
    PangoFontDescription* d = pango_font_description_from_string(sys ? sys : "Sans 10");
    g_free(sys);
    name = font_name(d);
    pango_font_description_free(d);
  }
  return name.c_str();
}

void apply_common_style(Element& e) { apply_style(e, "", nullptr); }

void show_in_tree(Element& e) {
  if (e.widget && !e.cls->is_dialog) gtk_widget_set_child_visible(e.widget, visible_in_tree(e));
  for (Element* c : e.children) show_in_tree(*c);
}

bool visible_in_tree(const Element& e) {
  for (const Element* p = &e; p && !p->cls->is_dialog; p = p->parent)
    if (is_no(stored(*p, "VISIBLE"))) return false;
  return true;
}

// --- The attributes ------------------------------------------------------------

bool set_active(Element& e, const char* v) {
  if (e.widget) gtk_widget_set_sensitive(e.widget, !is_no(pending(e, "ACTIVE", v)));
  return true;
}

// Dialogs show and hide; other elements hide with any hidden parent, and
// keep their place in the layout while hidden.
bool set_visible(Element& e, const char* v) {
  if (e.cls->is_dialog) {
    if (is_yes(v))
      show_xy(e, CURRENT, CURRENT);
    else if (is_no(v))
      hide(e);
    return false;
  }
  if (v)
    e.attrs["VISIBLE"] = v;
  else
    e.attrs.erase("VISIBLE");
  if (e.is_mapped) show_in_tree(e);
  return true;
}

const char* get_visible(Element& e) {
  if (e.cls->is_dialog) return e.shown ? "YES" : "NO";
  return visible_in_tree(e) ? "YES" : "NO";
}

bool set_tip(Element& e, const char* v) {
  if (e.widget) gtk_widget_set_tooltip_text(e.widget, v);
  return true;
}

// An invalid colour is refused (not kept), as the toolkit does.
bool set_fgcolor(Element& e, const char* v) {
  GdkRGBA c;
  if (v && !parse_color(v, c)) return false;
  if (e.is_mapped) apply_style(e, "FGCOLOR", v);
  return true;
}

bool set_bgcolor(Element& e, const char* v) {
  GdkRGBA c;
  if (v && !parse_color(v, c)) return false;
  if (e.is_mapped) apply_style(e, "BGCOLOR", v);
  return true;
}

// Without a colour of its own or its parents', the theme's.
const char* get_fgcolor(Element& e) {
  if (inherited(e, "FGCOLOR")) return nullptr;
  GtkWidget* w = shown_by(e);
  return w ? theme_color(w, "color") : nullptr;
}

const char* get_bgcolor(Element& e) {
  if (inherited(e, "BGCOLOR")) return nullptr;
  GtkWidget* w = shown_by(e);
  if (!w) return nullptr;
  if (const char* c = theme_color(w, "background-color")) return c;
  Element* d = dialog_of(e);
  return d && d->widget ? theme_color(d->widget, "background-color") : nullptr;
}

// A font changes the widgets and the size of SIZE's units, for e and the
// elements that inherit it.
bool set_font(Element& e, const char* v) {
  if (e.is_mapped) apply_style(e, "FONT", v);
  // Controls convert SIZE when they are laid out; a dialog converts it when
  // it is set, so it is set again in the new units. A dialog has no parent
  // to inherit from, so its own new value can be kept at once.
  if (e.cls->is_dialog && stored(e, "SIZE")) {
    if (v)
      e.attrs["FONT"] = v;
    else
      e.attrs.erase("FONT");
    const std::string size = stored(e, "SIZE");
    if (const AttrDef* d = find_attribute(*e.cls, "SIZE"); d && d->set) d->set(e, size.c_str());
  }
  relayout(e);
  return true;
}

const char* get_font(Element& e) {
  if (const char* v = inherited(e, "FONT")) return v;
  return default_font();
}

// PADDING ("WxH" pixels) replaces the theme's padding of the widget's
// main node; until it is set the theme's stays.
bool set_padding(Element& e, const char* v) {
  int w = 0, h = 0;
  if (!parse_size(v, w, h)) return false;
  static const char* const PADDING_KEY = "tk-padding";
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(e.widget), PADDING_KEY));
  if (!provider) {
    if (!v) return true;
    provider = gtk_css_provider_new();
    g_object_set_data_full(G_OBJECT(e.widget), PADDING_KEY, provider, g_object_unref);
    gtk_style_context_add_provider(gtk_widget_get_style_context(e.widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const std::string css = v ? std::string(gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(e.widget))) +
                                  " { padding: " + std::to_string(h) + "px " + std::to_string(w) + "px; }"
                            : "";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  relayout(e);
  return true;
}

}  // namespace tk
