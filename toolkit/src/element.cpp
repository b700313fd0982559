// Element core: class registry, element life cycle, the tree and attributes.
#include "element.h"

#include "callback.h"
#include "keys.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unordered_set>

#define TK_CORE(x) extern const tk::Module x##_module;
#define TK_ADDITIONAL(x) extern const tk::Module x##_module;
#include "controls/list.h"
#undef TK_CORE
#undef TK_ADDITIONAL

namespace tk {

// Attributes that every element has (their handlers are in layout.cpp).
const char* get_size(Element& e);
const char* get_rastersize(Element& e);
bool set_size(Element& e, const char* v);
bool set_rastersize(Element& e, const char* v);
const char* get_expand(Element& e);
const char* get_position(Element& e);
const char* get_screenposition(Element& e);
const char* get_charsize(Element& e);
// The common attributes of common.cpp.
bool set_active(Element& e, const char* v);
bool set_visible(Element& e, const char* v);
const char* get_visible(Element& e);
bool set_tip(Element& e, const char* v);
bool set_fgcolor(Element& e, const char* v);
const char* get_fgcolor(Element& e);
bool set_bgcolor(Element& e, const char* v);
const char* get_bgcolor(Element& e);
bool set_font(Element& e, const char* v);
const char* get_font(Element& e);

namespace {

#define TK_CORE(x) &x##_module,
#define TK_ADDITIONAL(x)
const Module* const core_list[] = {
#include "controls/list.h"
    nullptr};
#undef TK_CORE
#undef TK_ADDITIONAL

#define TK_CORE(x)
#define TK_ADDITIONAL(x) &x##_module,
const Module* const additional_list[] = {
#include "controls/list.h"
    nullptr};
#undef TK_CORE
#undef TK_ADDITIONAL

bool additional_registered = false;

std::unordered_set<Element*> all_elements;
std::unordered_map<std::string, std::string> globals;
// Names (iup.SetHandle): an element may have many; the last one given is
// the one iup.GetName answers.
std::unordered_map<std::string, Element*> names;
std::unordered_map<const Element*, std::string> last_names;

// Forgets name `n` of e, which may have another one to answer with.
void drop_name(const std::string& n, Element* e) {
  names.erase(n);
  auto it = last_names.find(e);
  if (it == last_names.end() || it->second != n) return;
  last_names.erase(it);
  for (const auto& [other, el] : names)
    if (el == e) {
      last_names[e] = other;
      break;
    }
}

bool mapped(const Element& e) { return e.is_mapped; }

void unmap_tree(Element& e) {
  for (Element* c : e.children) unmap_tree(*c);
  if (e.cls->unmap) e.cls->unmap(e);
  if (e.widget) gtk_widget_destroy(e.widget);
  e.widget = e.client = nullptr;
  e.is_mapped = false;
}

bool set_name_attr(Element& e, const char* v) {
  if (v) set_name(v, &e);
  return true;
}

const char* get_handlename(Element& e) { return handle_name(e); }

const AttrDef base_attributes[] = {
    {"SIZE", nullptr, set_size, get_size, ATTR_NOT_MAPPED},
    {"RASTERSIZE", nullptr, set_rastersize, get_rastersize, ATTR_NOT_MAPPED},
    {"EXPAND", nullptr, set_relayout, get_expand, ATTR_NOT_MAPPED},
    {"NAME", nullptr, set_name_attr, nullptr, ATTR_NOT_MAPPED},
    {"HANDLENAME", nullptr, nullptr, get_handlename, ATTR_READONLY | ATTR_NOT_MAPPED},
    {"POSITION", nullptr, nullptr, get_position, ATTR_READONLY},
    {"SCREENPOSITION", nullptr, nullptr, get_screenposition, ATTR_READONLY},
    {"CHARSIZE", nullptr, nullptr, get_charsize, ATTR_READONLY | ATTR_NOT_MAPPED},
    {"ACTIVE", "YES", set_active, nullptr, ATTR_INHERIT},
    {"VISIBLE", nullptr, set_visible, get_visible, ATTR_NOT_MAPPED},
    {"TIP", nullptr, set_tip, nullptr, ATTR_DEFAULT},
    // Colours and fonts are applied at map by apply_common_style, at once.
    {"FGCOLOR", nullptr, set_fgcolor, get_fgcolor, ATTR_INHERIT | ATTR_NOT_MAPPED},
    {"BGCOLOR", nullptr, set_bgcolor, get_bgcolor, ATTR_INHERIT | ATTR_NOT_MAPPED},
    {"FONT", nullptr, set_font, get_font, ATTR_INHERIT | ATTR_NOT_MAPPED},
};

const char* const base_callbacks[] = {"map_cb", "destroy_cb", "k_any"};

const AttrDef* find_in(std::span<const AttrDef> defs, const char* name) {
  for (const AttrDef& d : defs)
    if (std::strcmp(d.name, name) == 0) return &d;
  return nullptr;
}

void notify_children(Element& e, const char* name, const char* value) {
  for (Element* c : e.children) {
    if (c->attrs.count(name)) continue;
    const AttrDef* d = find_attribute(*c->cls, name);
    if (d && d->set && mapped(*c)) d->set(*c, value);
    notify_children(*c, name, value);
  }
}

void apply_stored(Element& e, std::span<const AttrDef> defs) {
  for (const AttrDef& d : defs) {
    if (!d.set || (d.flags & ATTR_NOT_MAPPED)) continue;
    const char* v = (d.flags & ATTR_INHERIT) ? inherited(e, d.name) : stored(e, d.name);
    if (v) d.set(e, v);
  }
}

const char* const ELEMENT_KEY = "tk-element";

gboolean on_dialog_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  return key_press(*static_cast<Element*>(data), ev);
}

}  // namespace

// --- Classes -------------------------------------------------------------

std::span<const Module* const> core_modules() {
  return {core_list, std::size(core_list) - 1};
}

std::span<const Module* const> additional_modules() {
  return {additional_list, std::size(additional_list) - 1};
}

void register_additional() { additional_registered = true; }

const ClassDef* find_class(const char* name) {
  auto search = [name](std::span<const Module* const> mods) -> const ClassDef* {
    for (const Module* m : mods)
      if (m->cls && strcasecmp(m->cls->name, name) == 0) return m->cls;
    return nullptr;
  };
  if (const ClassDef* c = search(core_modules())) return c;
  return additional_registered ? search(additional_modules()) : nullptr;
}

const AttrDef* find_attribute(const ClassDef& cls, const char* name) {
  if (const AttrDef* d = find_in(cls.attributes, name)) return d;
  return find_in(base_attributes, name);
}

bool is_callback(const ClassDef& cls, const char* lower_name) {
  auto in = [lower_name](std::span<const char* const> list) {
    return std::any_of(list.begin(), list.end(),
                       [lower_name](const char* n) { return std::strcmp(n, lower_name) == 0; });
  };
  return in(cls.callbacks) || in(base_callbacks);
}

// --- Elements ------------------------------------------------------------

Element* create(const ClassDef& cls) {
  auto* e = new Element{.cls = &cls};
  all_elements.insert(e);
  if (cls.create) cls.create(*e);
  return e;
}

bool alive(const Element* e) { return all_elements.count(const_cast<Element*>(e)) != 0; }

void destroy(Element& e) {
  if (e.cls->is_dialog && e.shown) hide(e);
  call(e, "destroy_cb");
  if (!alive(&e)) return;  // the callback destroyed it already
  while (!e.children.empty()) destroy(*e.children.back());
  detach(e);
  unmap_tree(e);
  forget(e);
  for (auto it = names.begin(); it != names.end();)
    it = (it->second == &e) ? names.erase(it) : std::next(it);
  last_names.erase(&e);
  all_elements.erase(&e);
  delete &e;
}

void destroy_all() {
  while (!all_elements.empty()) {
    Element* top = *all_elements.begin();
    while (top->parent) top = top->parent;
    destroy(*top);
  }
}

bool append(Element& parent, Element& child) { return insert(parent, nullptr, child, true); }

bool insert(Element& parent, Element* ref, Element& child, bool at_end) {
  if (child.parent || &child == &parent || child.cls->is_dialog) return false;
  if (parent.cls->children == Children::NONE) return false;
  if (parent.cls->children == Children::ONE && !parent.children.empty()) return false;
  if (parent.cls->max_children && parent.children.size() >= parent.cls->max_children) return false;
  // An element cannot go inside itself.
  for (Element* p = &parent; p; p = p->parent)
    if (p == &child) return false;
  auto& v = parent.children;
  auto at = at_end ? v.end() : ref ? std::find(v.begin(), v.end(), ref) : v.begin();
  if (at == v.end() && !at_end && ref) return false;  // ref is not a child of parent
  v.insert(at, &child);
  child.parent = &parent;
  if (mapped(parent)) {
    map(child);
    relayout(parent);
  }
  if (parent.cls->children_changed) parent.cls->children_changed(parent);
  return true;
}

// A detached element is unmapped, as the toolkit documents; appending it
// again maps it anew from its stored attributes.
void detach(Element& child) {
  Element* p = child.parent;
  if (!p) return;
  unmap_tree(child);
  auto& v = p->children;
  v.erase(std::remove(v.begin(), v.end(), &child), v.end());
  child.parent = nullptr;
  if (p->cls->children_changed) p->cls->children_changed(*p);
  relayout(*p);
}

Element* dialog_of(Element& e) {
  Element* d = &e;
  while (d->parent) d = d->parent;
  return d->cls->is_dialog ? d : nullptr;
}

GtkWidget* native_container(Element& e) {
  Element* from = &e;
  for (Element* p = e.parent; p; from = p, p = p->parent) {
    if (p->cls->client_of) return p->widget ? p->cls->client_of(*p, *from) : nullptr;
    if (p->client) return p->client;
  }
  return nullptr;
}

void map(Element& e) {
  if (e.is_mapped) return;
  if (!e.cls->is_dialog && !(e.cls->is_menu && !e.parent)) {
    // Controls are mapped with their dialog, menu items with their menu.
    Element* top = &e;
    while (top->parent) top = top->parent;
    if (!top->is_mapped || !(top->cls->is_dialog || top->cls->is_menu)) return;
  }
  if (e.cls->map) e.cls->map(e);
  e.is_mapped = true;
  if (e.widget) {
    g_object_set_data(G_OBJECT(e.widget), ELEMENT_KEY, &e);
    if (e.cls->is_dialog) g_signal_connect(e.widget, "key-press-event", G_CALLBACK(on_dialog_key), &e);
  }
  if (e.widget && !e.cls->is_dialog)
    if (GtkWidget* container = native_container(e)) {
      gtk_container_add(GTK_CONTAINER(container), e.widget);
      gtk_widget_show(e.widget);
      show_in_tree(e);
    }
  apply_stored(e, e.cls->attributes);
  apply_stored(e, base_attributes);
  if (e.widget) apply_common_style(e);
  for (Element* c : e.children) map(*c);
  call(e, "map_cb");
}

void unmap(Element& e) { unmap_tree(e); }

Element* element_of(GtkWidget* w) {
  for (; w; w = gtk_widget_get_parent(w))
    if (auto* e = static_cast<Element*>(g_object_get_data(G_OBJECT(w), ELEMENT_KEY))) return e;
  return nullptr;
}

// --- Attributes ----------------------------------------------------------

const char* stored(const Element& e, const char* name) {
  auto it = e.attrs.find(name);
  return it == e.attrs.end() ? nullptr : it->second.c_str();
}

void keep(Element& e, const char* name, const char* value) {
  if (value)
    e.attrs[name] = value;
  else
    e.attrs.erase(name);
}

bool set_creation_only(Element& e, const char*) { return !e.is_mapped; }

const char* inherited(const Element& e, const char* name) {
  for (const Element* p = &e; p; p = p->parent)
    if (const char* v = stored(*p, name)) return v;
  return nullptr;
}

void set_attribute(Element& e, const char* name, const char* value) {
  const AttrDef* d = find_attribute(*e.cls, name);
  if (d && (d->flags & ATTR_READONLY)) return;
  bool store = true;
  if (d && d->set && (mapped(e) || (d->flags & ATTR_NOT_MAPPED))) store = d->set(e, value);
  if (!d && e.cls->set_numbered) store = e.cls->set_numbered(e, name, value);
  if (store || !value) keep(e, name, value);
  // Attributes the class does not know are inherited, as are the ones marked.
  if (!d || (d->flags & ATTR_INHERIT)) notify_children(e, name, value);
}

const char* get_attribute(Element& e, const char* name) {
  const AttrDef* d = find_attribute(*e.cls, name);
  if (d && (d->flags & ATTR_WRITEONLY)) return nullptr;
  if (d && d->get && (mapped(e) || (d->flags & ATTR_NOT_MAPPED)))
    if (const char* v = d->get(e)) return v;
  if (!d && e.cls->get_numbered)
    if (const char* v = e.cls->get_numbered(e, name)) return v;
  if (const char* v = stored(e, name)) return v;
  if (!d || (d->flags & ATTR_INHERIT))
    if (e.parent)
      if (const char* v = inherited(*e.parent, name)) return v;
  return d ? d->default_value : nullptr;
}

void set_global(const char* name, const char* value) {
  if (value)
    globals[name] = value;
  else
    globals.erase(name);
}

const char* get_global(const char* name) {
  auto it = globals.find(name);
  return system_global(name, it == globals.end() ? nullptr : it->second.c_str());
}

Element* set_name(const char* name, Element* e) {
  Element* old = by_name(name);
  if (old == e) {
    if (e) last_names[e] = name;
    return old;
  }
  if (old) drop_name(name, old);
  if (e) {
    names[name] = e;
    last_names[e] = name;
  }
  return old;
}

const char* handle_name(const Element& e) {
  auto it = last_names.find(&e);
  return it == last_names.end() ? nullptr : it->second.c_str();
}

Element* by_name(const char* name) {
  auto it = names.find(name);
  return it == names.end() ? nullptr : it->second;
}

const char* name_of(Element& e) {
  if (const char* n = handle_name(e)) return n;
  char buf[48];
  std::snprintf(buf, sizeof buf, "_TK_NAME(%p)", static_cast<void*>(&e));
  set_name(buf, &e);
  return handle_name(e);
}

const char* ret(std::string s) {
  static std::array<std::string, 16> ring;
  static size_t next = 0;
  std::string& slot = ring[next++ % ring.size()];
  slot = std::move(s);
  return slot.c_str();
}

const char* ret_printf(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return ret(buf);
}

bool is_yes(const char* v) {
  return v && (strcasecmp(v, "YES") == 0 || strcasecmp(v, "ON") == 0);
}

bool parse_size(const char* v, int& w, int& h) {
  w = h = 0;
  if (!v) return true;
  // A value without "x" is a width alone.
  const char* x = std::strpbrk(v, "xX");
  if (!x) x = v + std::strlen(v);
  auto num = [](const char* b, const char* end, int& out) {
    if (b == end) return true;
    int n = 0;
    for (const char* p = b; p < end; ++p) {
      if (!std::isdigit(static_cast<unsigned char>(*p)) || n > 1000000) return false;
      n = n * 10 + (*p - '0');
    }
    out = n;
    return true;
  };
  return num(v, x, w) && (!*x || num(x + 1, x + std::strlen(x), h));
}

}  // namespace tk
