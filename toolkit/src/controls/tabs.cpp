// tabs: a GtkNotebook with one page for each child. Each page is a client
// of its own that lays out its one child. The current page is the child
// that VALUE names (VALUE_HANDLE, VALUEPOS); a change by the user calls
// tabchange_cb(new, old), or without it tabchangepos_cb(new, old) with
// positions. As GTK does, the current tab still reads as the old one
// while they run.
//
// A tab's title and image are kept by its child (as TABTITLE and TABIMAGE,
// which a child may also bring with it), so that they move with their
// children; TABTITLEn and TABIMAGEn set and read them by position.
#include "callback.h"
#include "dialogs.h"
#include "element.h"
#include "image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using tk::Element;

struct Tabs : tk::State {
  std::vector<std::pair<Element*, GtkWidget*>> pages;  // child, its page (mapped only)
  Element* current = nullptr;                          // the chosen child while unmapped
  int quiet = 0;                                       // the toolkit is changing pages
};

Tabs& tabs(Element& e) { return e.state_as<Tabs>(); }

int position_of(Element& e, const Element* child) {
  auto it = std::find(e.children.begin(), e.children.end(), child);
  return it == e.children.end() ? -1 : static_cast<int>(it - e.children.begin());
}

Element* child_at(Element& e, long pos) {
  return pos >= 0 && pos < static_cast<long>(e.children.size()) ? e.children[static_cast<size_t>(pos)] : nullptr;
}

// The child that a VALUE names, or null when it names none of e's.
Element* named_child(Element& e, const char* name) {
  Element* c = name ? tk::by_name(name) : nullptr;
  return c && c->parent == &e ? c : nullptr;
}

GtkNotebook* notebook(Element& e) { return GTK_NOTEBOOK(e.widget); }

Element* current(Element& e) {
  if (!e.widget) {
    Tabs& t = tabs(e);
    if (position_of(e, t.current) < 0) t.current = e.children.empty() ? nullptr : e.children.front();
    return t.current;
  }
  const int page = gtk_notebook_get_current_page(notebook(e));
  for (const auto& [child, widget] : tabs(e).pages)
    if (gtk_notebook_page_num(notebook(e), widget) == page) return child;
  return nullptr;
}

GtkWidget* page_of(Element& e, const Element* child) {
  for (const auto& [c, widget] : tabs(e).pages)
    if (c == child) return widget;
  return nullptr;
}

// A tab's label: the image and the title, with its mnemonic, turned for
// vertical tabs, with PADDING around it.
GtkWidget* make_label(Element& e, Element& child) {
  const char* o = tk::get_attribute(e, "TABORIENTATION");
  const bool turned = o && strcasecmp(o, "VERTICAL") == 0;
  GtkWidget* box = gtk_box_new(turned ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 4);
  if (GdkPixbuf* p = tk::image_pixbuf(tk::stored(child, "TABIMAGE")))
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(p), FALSE, FALSE, 0);
  const char* title = tk::stored(child, "TABTITLE");
  if (title || !tk::stored(child, "TABIMAGE")) {
    GtkWidget* label = gtk_label_new_with_mnemonic(tk::gtk_mnemonic(title ? title : "").c_str());
    if (turned) gtk_label_set_angle(GTK_LABEL(label), 90);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  }
  int pw = 0, ph = 0;
  tk::parse_size(tk::get_attribute(e, "PADDING"), pw, ph);
  gtk_widget_set_margin_start(box, pw);
  gtk_widget_set_margin_end(box, pw);
  gtk_widget_set_margin_top(box, ph);
  gtk_widget_set_margin_bottom(box, ph);
  gtk_widget_show_all(box);
  return box;
}

void relabel(Element& e) {
  if (!e.widget) return;
  for (const auto& [child, widget] : tabs(e).pages)
    gtk_notebook_set_tab_label(notebook(e), widget, make_label(e, *child));
}

// Makes the pages match the children: pages of children that left go,
// children without a page get one in their place.
void sync_pages(Element& e) {
  if (!e.widget) return;
  Tabs& t = tabs(e);
  ++t.quiet;
  for (auto it = t.pages.begin(); it != t.pages.end();) {
    if (position_of(e, it->first) >= 0) {
      ++it;
      continue;
    }
    gtk_notebook_remove_page(notebook(e), gtk_notebook_page_num(notebook(e), it->second));
    it = t.pages.erase(it);
  }
  for (size_t i = 0; i < e.children.size(); ++i) {
    Element& c = *e.children[i];
    if (page_of(e, &c)) continue;
    // A title or image given by position before the child came.
    for (const char* what : {"TABTITLE", "TABIMAGE"}) {
      const std::string by_pos = what + std::to_string(i);
      if (const char* v = tk::stored(e, by_pos.c_str()); v && !tk::stored(c, what)) c.attrs[what] = v;
    }
    GtkWidget* page = tk::new_client(e, &c);
    gtk_widget_show(page);
    gtk_notebook_insert_page(notebook(e), page, make_label(e, c), static_cast<int>(i));
    t.pages.emplace_back(&c, page);
  }
  --t.quiet;
}

GtkWidget* client_of(Element& e, Element& child) {
  if (!page_of(e, &child)) sync_pages(e);
  return page_of(e, &child);
}

void show(Element& e, Element* child) {
  if (!child) return;
  if (!e.widget) {
    tabs(e).current = child;
    return;
  }
  GtkWidget* page = page_of(e, child);
  if (!page) return;
  ++tabs(e).quiet;
  gtk_notebook_set_current_page(notebook(e), gtk_notebook_page_num(notebook(e), page));
  --tabs(e).quiet;
}

void on_switch_page(GtkNotebook* nb, GtkWidget* page, guint num, gpointer data) {
  Element& e = *static_cast<Element*>(data);
  if (tabs(e).quiet) return;
  Element* now = nullptr;
  for (const auto& [child, widget] : tabs(e).pages)
    if (widget == page) now = child;
  Element* was = current(e);
  if (!now || now == was) return;
  if (tk::has_callback(e, "tabchange_cb")) {
    tk::call(e, "tabchange_cb", {now, was});
  } else {
    const int old_pos = gtk_notebook_get_current_page(nb);
    tk::call(e, "tabchangepos_cb", {static_cast<int>(num), old_pos});
  }
}

void set_tab_pos(Element& e) {
  const char* v = tk::get_attribute(e, "TABTYPE");
  GtkPositionType pos = GTK_POS_TOP;
  if (v && strcasecmp(v, "BOTTOM") == 0) pos = GTK_POS_BOTTOM;
  if (v && strcasecmp(v, "LEFT") == 0) pos = GTK_POS_LEFT;
  if (v && strcasecmp(v, "RIGHT") == 0) pos = GTK_POS_RIGHT;
  gtk_notebook_set_tab_pos(notebook(e), pos);
}

void map(Element& e) {
  Element* chosen = current(e);
  e.widget = gtk_notebook_new();
  // The pages place the children; the layout of the dialog stops here.
  e.client = e.widget;
  set_tab_pos(e);
  sync_pages(e);
  show(e, chosen);
  g_signal_connect(e.widget, "switch-page", G_CALLBACK(on_switch_page), &e);
}

// The chosen tab is remembered for a later map.
void unmap(Element& e) {
  if (!e.state) return;
  Element* chosen = e.widget ? current(e) : tabs(e).current;
  tabs(e) = Tabs{};
  tabs(e).current = chosen;
}

bool set_value(Element& e, const char* v) {
  show(e, named_child(e, v));
  return false;
}

const char* get_value(Element& e) {
  Element* c = current(e);
  return c ? tk::name_of(*c) : nullptr;
}

bool set_valuepos(Element& e, const char* v) {
  if (v) show(e, child_at(e, std::strtol(v, nullptr, 10)));
  return false;
}

const char* get_valuepos(Element& e) {
  const int pos = position_of(e, current(e));
  return pos >= 0 ? tk::ret_printf("%d", pos) : nullptr;
}

const char* get_count(Element& e) { return tk::ret_printf("%zu", e.children.size()); }

bool set_tabtype(Element& e, const char* v) {
  tk::keep(e, "TABTYPE", v);
  set_tab_pos(e);
  return false;
}

// TABTITLEn and TABIMAGEn: the title or image that child n keeps; the
// name without n (TABTITLE or TABIMAGE), or null when `name` is neither.
const char* per_child(Element& e, const char* name, Element*& child) {
  for (const char* what : {"TABTITLE", "TABIMAGE"}) {
    const size_t n = std::strlen(what);
    if (strncasecmp(name, what, n) != 0 || !name[n]) continue;
    char* end = nullptr;
    child = child_at(e, std::strtol(name + n, &end, 10));
    return *end ? nullptr : what;
  }
  return nullptr;
}

bool set_numbered(Element& e, const char* name, const char* v) {
  Element* c = nullptr;
  const char* what = per_child(e, name, c);
  if (!what || !c) return true;
  tk::keep(*c, what, v);
  if (GtkWidget* page = e.widget ? page_of(e, c) : nullptr)
    gtk_notebook_set_tab_label(notebook(e), page, make_label(e, *c));
  return false;
}

const char* get_numbered(Element& e, const char* name) {
  Element* c = nullptr;
  const char* what = per_child(e, name, c);
  return what && c ? tk::stored(*c, what) : nullptr;
}

bool set_style(Element& e, const char* name, const char* v) {
  tk::keep(e, name, v);
  relabel(e);
  tk::relayout(e);
  return false;
}
bool set_taborientation(Element& e, const char* v) { return set_style(e, "TABORIENTATION", v); }
bool set_padding(Element& e, const char* v) { return set_style(e, "PADDING", v); }

const tk::AttrDef attributes[] = {
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"VALUE_HANDLE", nullptr, set_value, get_value, tk::ATTR_NOT_MAPPED},
    {"VALUEPOS", nullptr, set_valuepos, get_valuepos, tk::ATTR_NOT_MAPPED},
    {"COUNT", nullptr, nullptr, get_count, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"TABTYPE", "TOP", set_tabtype, nullptr, tk::ATTR_DEFAULT},
    {"TABORIENTATION", "HORIZONTAL", set_taborientation, nullptr, tk::ATTR_DEFAULT},
    {"PADDING", "0x0", set_padding, nullptr, tk::ATTR_DEFAULT},
    {"MULTILINE", "NO", nullptr, nullptr, tk::ATTR_DEFAULT},
};
const char* const callbacks[] = {"tabchange_cb", "tabchangepos_cb"};

const tk::ClassDef tabs_class{
    .name = "tabs",
    .children = tk::Children::MANY,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .set_numbered = set_numbered,
    .get_numbered = get_numbered,
    .client_of = client_of,
    .children_changed = sync_pages,
};

}  // namespace

extern const tk::Module tabs_module{&tabs_class, nullptr};
