// tree: branches and leaves in a GtkTreeView over a GtkTreeStore whose one
// column points to each row's Node. A node's id is its position in
// depth-first order (0 is the first top-level node), independent of which
// branches are expanded; the ids are worked out again after every change
// of structure.
//
// Nodes are made and removed by attributes (ADDLEAFid, DELNODEid, ...)
// once the tree is mapped; the focus node is the view's cursor, marked
// nodes are its selection. What the toolkit itself changes calls no
// callbacks (Tree::quiet); what the user does calls selection_cb,
// branchopen_cb, executeleaf_cb and the others.
#include "binding.h"
#include "callback.h"
#include "canvas.h"
#include "element.h"
#include "image.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct Node {
  bool branch = false;
  bool expanded = false;  // a branch's state, kept while it cannot show it (no children, hidden)
  bool marked = false;    // as last seen, to tell what the user changed
  int id = 0;             // valid after index()
  std::string title;
  std::string color;      // COLORn as set, empty for the tree's text colour
  GdkRGBA rgba{};
  std::string font;       // TITLEFONTn
  PangoFontDescription* font_desc = nullptr;
  std::string image, image_expanded;  // IMAGEn, IMAGEEXPANDEDn
  std::string userdata;   // USERDATAn
  int userid = LUA_NOREF; // iup.TreeSetUserId's value, in the registry

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (font_desc) pango_font_description_free(font_desc);
  }
};

struct Tree : tk::State {
  GtkTreeStore* store = nullptr;
  GtkWidget* view = nullptr;
  GtkTreeSelection* selection = nullptr;
  GtkTreeViewColumn* column = nullptr;
  GtkCellRenderer* text = nullptr;
  std::vector<GtkTreeIter> order;  // the rows by id
  bool stale = true;
  int quiet = 0;
  bool marks_stale = false;  // the selection changed in a quiet section
  // Renaming: a second click on the focus node renames it once it is not
  // the start of a double click; a title that rename_cb refused after
  // Enter goes back into a new editor.
  guint rename_timer = 0;
  guint rename_again = 0;
  bool rename_entered = false;
  std::string rename_text;
  // Dragging: the row the drag started on.
  GtkTreeRowReference* pressed = nullptr;
  GtkTreeRowReference* dragged = nullptr;
};

Tree& tree(tk::Element& e) { return e.state_as<Tree>(); }

GtkTreeModel* model(Tree& t) { return GTK_TREE_MODEL(t.store); }

void sync_marks(Tree& t);

// A quiet section: the toolkit changes the view, the callbacks stay silent,
// and the nodes' marks are brought up to the selection at its end.
struct Quiet {
  Tree& t;
  explicit Quiet(Tree& tr) : t(tr) { ++t.quiet; }
  ~Quiet() {
    if (--t.quiet == 0 && t.marks_stale) sync_marks(t);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

Node* node(Tree& t, GtkTreeIter* it) {
  gpointer p = nullptr;
  gtk_tree_model_get(model(t), it, 0, &p, -1);
  return static_cast<Node*>(p);
}

void walk(Tree& t, GtkTreeIter* parent) {
  GtkTreeIter it;
  if (!gtk_tree_model_iter_children(model(t), &it, parent)) return;
  do {
    node(t, &it)->id = static_cast<int>(t.order.size());
    t.order.push_back(it);
    walk(t, &it);
  } while (gtk_tree_model_iter_next(model(t), &it));
}

// Tree store iters stay valid while their rows exist, so the list of rows
// by id is kept until the structure changes.
void index(Tree& t) {
  if (!t.stale) return;
  t.order.clear();
  walk(t, nullptr);
  t.stale = false;
}

int count(Tree& t) {
  index(t);
  return static_cast<int>(t.order.size());
}

bool iter_of(Tree& t, int id, GtkTreeIter& it) {
  index(t);
  if (id < 0 || id >= static_cast<int>(t.order.size())) return false;
  it = t.order[static_cast<size_t>(id)];
  return true;
}

int id_of(Tree& t, GtkTreeIter* it) {
  index(t);
  return node(t, it)->id;
}

GtkTreePath* path_of(Tree& t, GtkTreeIter* it) { return gtk_tree_model_get_path(model(t), it); }

bool iter_at(Tree& t, GtkTreePath* p, GtkTreeIter& it) {
  return p && gtk_tree_model_get_iter(model(t), &it, p);
}

// The focus node: the view's cursor; -1 when there is none.
int focus_id(Tree& t) {
  GtkTreePath* p = nullptr;
  gtk_tree_view_get_cursor(GTK_TREE_VIEW(t.view), &p, nullptr);
  GtkTreeIter it;
  const int id = iter_at(t, p, it) ? id_of(t, &it) : -1;
  if (p) gtk_tree_path_free(p);
  return id;
}

bool multiple(tk::Element& e) {
  const char* m = tk::get_attribute(e, "MARKMODE");
  return m && strcasecmp(m, "MULTIPLE") == 0;
}

bool is_marked(Tree& t, GtkTreeIter* it) { return gtk_tree_selection_iter_is_selected(t.selection, it); }

// Brings the nodes' marks up to the selection without telling the script.
void sync_marks(Tree& t) {
  index(t);
  for (GtkTreeIter& it : t.order) node(t, &it)->marked = is_marked(t, &it);
  t.marks_stale = false;
}

void redraw_row(Tree& t, GtkTreeIter* it) {
  GtkTreePath* p = path_of(t, it);
  gtk_tree_model_row_changed(model(t), p, it);
  gtk_tree_path_free(p);
}

// Shows a branch as its state says, when it can: with children, under
// expanded parents.
void show_state(Tree& t, GtkTreeIter* it) {
  Node* n = node(t, it);
  if (!n->branch || !gtk_tree_model_iter_has_child(model(t), it)) return;
  Quiet q(t);
  GtkTreePath* p = path_of(t, it);
  if (n->expanded)
    gtk_tree_view_expand_row(GTK_TREE_VIEW(t.view), p, FALSE);
  else
    gtk_tree_view_collapse_row(GTK_TREE_VIEW(t.view), p);
  gtk_tree_path_free(p);
}

// Opens the branches above the row at p, so that it shows.
void expand_parents(Tree& t, GtkTreePath* p) {
  if (gtk_tree_path_get_depth(p) < 2) return;
  Quiet q(t);
  GtkTreePath* up = gtk_tree_path_copy(p);
  gtk_tree_path_up(up);
  gtk_tree_view_expand_to_path(GTK_TREE_VIEW(t.view), up);
  gtk_tree_path_free(up);
}

// Moves the focus to a node, making it visible; with MARKMODE=SINGLE it is
// marked too, with MULTIPLE the marks stay as they were.
void set_focus(tk::Element& e, GtkTreeIter* it) {
  Tree& t = tree(e);
  Quiet q(t);
  if (t.marks_stale) sync_marks(t);
  GtkTreePath* p = path_of(t, it);
  expand_parents(t, p);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(t.view), p, nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(t.view), p, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(p);
  if (multiple(e)) {
    index(t);
    gtk_tree_selection_unselect_all(t.selection);
    for (GtkTreeIter& r : t.order)
      if (node(t, &r)->marked) gtk_tree_selection_select_iter(t.selection, &r);
  }
}

void set_marked(Tree& t, GtkTreeIter* it, bool on) {
  Quiet q(t);
  if (on)
    gtk_tree_selection_select_iter(t.selection, it);
  else
    gtk_tree_selection_unselect_iter(t.selection, it);
}

// --- Images ------------------------------------------------------------------

// Fills the current path with one colour and outlines it with another.
void fill_outlined(cairo_t* cr, double r, double g, double b, double lr, double lg, double lb) {
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, lr, lg, lb);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void page(cairo_t* cr, bool fold, bool lines) {
  cairo_move_to(cr, 3.5, 1.5);
  cairo_line_to(cr, fold ? 9.5 : 12.5, 1.5);
  if (fold) cairo_line_to(cr, 12.5, 4.5);
  cairo_line_to(cr, 12.5, 14.5);
  cairo_line_to(cr, 3.5, 14.5);
  cairo_close_path(cr);
  fill_outlined(cr, 1, 1, 1, 0.45, 0.45, 0.45);
  if (fold) {
    cairo_move_to(cr, 9.5, 1.5);
    cairo_line_to(cr, 9.5, 4.5);
    cairo_line_to(cr, 12.5, 4.5);
    cairo_stroke(cr);
  }
  if (lines) {
    cairo_set_source_rgb(cr, 0.35, 0.45, 0.7);
    for (double y = 5.5; y < 13; y += 2) {
      cairo_move_to(cr, 5, y);
      cairo_line_to(cr, 11, y);
    }
    cairo_stroke(cr);
  }
}

void folder(cairo_t* cr, bool open) {
  cairo_rectangle(cr, 1.5, 2.5, 5, 2);  // the tab
  cairo_rectangle(cr, 1.5, 4.5, 13, 9);
  fill_outlined(cr, 0.86, 0.70, 0.30, 0.55, 0.42, 0.12);
  if (!open) return;
  cairo_move_to(cr, 4.5, 7.5);
  cairo_line_to(cr, 15.5, 7.5);
  cairo_line_to(cr, 13.5, 13.5);
  cairo_line_to(cr, 1.5, 13.5);
  cairo_close_path(cr);
  fill_outlined(cr, 0.98, 0.86, 0.52, 0.55, 0.42, 0.12);
}

// The tree's own images, drawn once: IMGLEAF, IMGCOLLAPSED, IMGEXPANDED,
// IMGBLANK and IMGPAPER.
GdkPixbuf* builtin_image(const char* name) {
  static const char* const names[] = {"IMGLEAF", "IMGCOLLAPSED", "IMGEXPANDED", "IMGBLANK", "IMGPAPER"};
  static GdkPixbuf* made[std::size(names)] = {};
  for (size_t i = 0; i < std::size(names); ++i) {
    if (strcasecmp(name, names[i]) != 0) continue;
    if (!made[i]) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
      cairo_t* cr = cairo_create(s);
      switch (i) {
        case 0: page(cr, true, false); break;
        case 1: folder(cr, false); break;
        case 2: folder(cr, true); break;
        case 3: page(cr, false, false); break;
        default: page(cr, true, true); break;
      }
      cairo_destroy(cr);
      made[i] = gdk_pixbuf_get_from_surface(s, 0, 0, 16, 16);
      cairo_surface_destroy(s);
    }
    return made[i];
  }
  return nullptr;
}

// A node's image: an image element the name gives (a script's own image
// wins over a predefined one of the same name), else the tree's own.
GdkPixbuf* image_for(tk::Element& e, const std::string& own, const char* tree_attr) {
  const char* name = own.empty() ? tk::get_attribute(e, tree_attr) : own.c_str();
  if (!name) return nullptr;
  if (GdkPixbuf* p = tk::image_pixbuf(name)) return p;
  return builtin_image(name);
}

void cell_data(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* m, GtkTreeIter* it, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  gpointer p = nullptr;
  gtk_tree_model_get(m, it, 0, &p, -1);
  const Node* n = static_cast<Node*>(p);
  if (!n) return;
  if (GTK_IS_CELL_RENDERER_TEXT(cell)) {
    g_object_set(cell, "text", n->title.c_str(), "font-desc", n->font_desc, nullptr);
    if (n->color.empty())
      g_object_set(cell, "foreground-set", FALSE, nullptr);
    else
      g_object_set(cell, "foreground-rgba", &n->rgba, nullptr);
    return;
  }
  GdkPixbuf* closed = image_for(e, n->image, n->branch ? "IMAGEBRANCHCOLLAPSED" : "IMAGELEAF");
  GdkPixbuf* open = n->branch ? image_for(e, n->image_expanded, "IMAGEBRANCHEXPANDED") : closed;
  g_object_set(cell, "pixbuf", closed, "pixbuf-expander-closed", closed, "pixbuf-expander-open", open, nullptr);
}

// --- Making and removing nodes ------------------------------------------------

// Callback arguments: a node's user id (nil without one), a list of ids.
void push_userid(lua_State* L, void* p) {
  const int ref = *static_cast<int*>(p);
  if (ref == LUA_NOREF)
    lua_pushnil(L);
  else
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

void push_ids(lua_State* L, void* p) {
  const auto& ids = *static_cast<std::vector<int>*>(p);
  lua_createtable(L, static_cast<int>(ids.size()), 0);
  for (size_t k = 0; k < ids.size(); ++k) {
    lua_pushinteger(L, ids[k]);
    lua_rawseti(L, -2, static_cast<int>(k + 1));
  }
}

// A new row at `parent`'s first child (after null) or after `after`.
GtkTreeIter insert_row(tk::Element& e, GtkTreeIter* parent, GtkTreeIter* after, Node* n) {
  Tree& t = tree(e);
  Quiet q(t);
  GtkTreeIter it;
  const bool was_empty = !gtk_tree_model_get_iter_first(model(t), &it);
  gtk_tree_store_insert_after(t.store, &it, after ? nullptr : parent, after);
  gtk_tree_store_set(t.store, &it, 0, n, -1);
  t.stale = true;
  GtkTreeIter up;
  if (gtk_tree_model_iter_parent(model(t), &up, &it) && gtk_tree_model_iter_n_children(model(t), &up) == 1)
    show_state(t, &up);  // a branch opens on its first child when its state says so
  if (was_empty) set_focus(e, &it);
  return it;
}

Node* new_node(tk::Element& e, bool branch, const char* title) {
  auto* n = new Node;
  n->branch = branch;
  n->expanded = branch && tk::is_yes(tk::get_attribute(e, "ADDEXPANDED"));
  n->title = title ? title : "";
  // A node keeps the text colour that the tree had when it was made.
  if (const char* fg = tk::inherited(e, "FGCOLOR"); fg && tk::parse_color(fg, n->rgba)) n->color = fg;
  return n;
}

// ADDLEAF/ADDBRANCH (insert=false) and INSERTLEAF/INSERTBRANCH at the
// reference node `ref`; -1 adds the first node of the tree.
bool add_node(tk::Element& e, int ref, bool branch, bool insert, const char* title, GtkTreeIter* made = nullptr) {
  Tree& t = tree(e);
  GtkTreeIter r, it;
  if (ref == -1) {
    it = insert_row(e, nullptr, nullptr, new_node(e, branch, title));
  } else if (!iter_of(t, ref, r)) {
    return false;
  } else if (!insert && node(t, &r)->branch) {
    it = insert_row(e, &r, nullptr, new_node(e, branch, title));
  } else {
    GtkTreeIter parent;
    const bool has_parent = gtk_tree_model_iter_parent(model(t), &parent, &r);
    it = insert_row(e, has_parent ? &parent : nullptr, &r, new_node(e, branch, title));
  }
  e.attrs["LASTADDNODE"] = std::to_string(id_of(t, &it));
  if (made) *made = it;
  return true;
}

void collect(Tree& t, GtkTreeIter* it, std::vector<std::unique_ptr<Node>>& out) {
  out.emplace_back(node(t, it));
  GtkTreeIter c;
  if (gtk_tree_model_iter_children(model(t), &c, it)) do
      collect(t, &c, out);
    while (gtk_tree_model_iter_next(model(t), &c));
}

// Removes the rows (each with its children; a row under an earlier one of
// the list goes first), then tells noderemoved_cb of each node.
void remove_rows(tk::Element& e, std::vector<GtkTreeIter> rows, bool notify) {
  Tree& t = tree(e);
  std::vector<std::unique_ptr<Node>> gone;
  {
    Quiet q(t);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      collect(t, &*it, gone);
      gtk_tree_store_remove(t.store, &*it);
    }
    t.stale = true;
  }
  for (const auto& n : gone) {
    if (notify) tk::call(e, "noderemoved_cb", {tk::Arg::pushed(push_userid, &n->userid)});
    tk::unref(n->userid);
  }
}

std::vector<GtkTreeIter> children_of(Tree& t, GtkTreeIter* parent) {
  std::vector<GtkTreeIter> out;
  GtkTreeIter c;
  if (gtk_tree_model_iter_children(model(t), &c, parent)) do
      out.push_back(c);
    while (gtk_tree_model_iter_next(model(t), &c));
  return out;
}

bool del_node(tk::Element& e, int id, const char* how) {
  Tree& t = tree(e);
  GtkTreeIter it;
  if (strcasecmp(how, "ALL") == 0) {
    remove_rows(e, children_of(t, nullptr), true);
  } else if (strcasecmp(how, "MARKED") == 0) {
    index(t);
    std::vector<GtkTreeIter> rows;
    for (GtkTreeIter& r : t.order)
      if (is_marked(t, &r)) rows.push_back(r);
    remove_rows(e, rows, true);
  } else if (!iter_of(t, id, it)) {
    return false;
  } else if (strcasecmp(how, "SELECTED") == 0) {
    remove_rows(e, {it}, true);
  } else if (strcasecmp(how, "CHILDREN") == 0) {
    remove_rows(e, children_of(t, &it), true);
  }
  return true;
}

bool is_within(Tree& t, GtkTreeIter* it, GtkTreeIter* top) {
  GtkTreePath* a = path_of(t, it);
  GtkTreePath* b = path_of(t, top);
  const bool in = gtk_tree_path_compare(a, b) == 0 || gtk_tree_path_is_descendant(a, b);
  gtk_tree_path_free(a);
  gtk_tree_path_free(b);
  return in;
}

// Puts a copy of the rows from `src` down at the new row `at`: the same
// nodes when moving, new ones (without the user data) when copying.
void copy_rows(tk::Element& e, GtkTreeIter* src, GtkTreeIter* at, bool move) {
  Tree& t = tree(e);
  Node* n = node(t, src);
  if (!move) {
    Node* c = new Node;
    c->branch = n->branch;
    c->expanded = n->expanded;
    c->title = n->title;
    c->color = n->color;
    c->rgba = n->rgba;
    c->font = n->font;
    c->font_desc = n->font_desc ? pango_font_description_copy(n->font_desc) : nullptr;
    c->image = n->image;
    c->image_expanded = n->image_expanded;
    n = c;
  }
  gtk_tree_store_set(t.store, at, 0, n, -1);
  GtkTreeIter last;
  bool any = false;
  for (GtkTreeIter& c : children_of(t, src)) {
    GtkTreeIter row;
    gtk_tree_store_insert_after(t.store, &row, any ? nullptr : at, any ? &last : nullptr);
    copy_rows(e, &c, &row, move);
    last = row;
    any = true;
  }
}

// MOVENODE and COPYNODE, and a drop: into an expanded branch as its first
// child, after any other node as its next sibling.
bool move_node(tk::Element& e, GtkTreeIter* src, GtkTreeIter* dst, bool move) {
  Tree& t = tree(e);
  if (is_within(t, dst, src)) return false;
  Node* d = node(t, dst);
  const bool into = d->branch && d->expanded;
  const bool focused = focus_id(t) == id_of(t, src);
  GtkTreeIter at;
  {
    Quiet q(t);
    if (into) {
      gtk_tree_store_insert_after(t.store, &at, dst, nullptr);
    } else {
      GtkTreeIter parent;
      const bool has_parent = gtk_tree_model_iter_parent(model(t), &parent, dst);
      gtk_tree_store_insert_after(t.store, &at, has_parent ? &parent : nullptr, dst);
    }
    copy_rows(e, src, &at, move);
    if (move) gtk_tree_store_remove(t.store, src);
    t.stale = true;
    if (into) show_state(t, dst);
    show_state(t, &at);
  }
  if (move && focused) set_focus(e, &at);
  return true;
}

// --- Renaming -------------------------------------------------------------------

void edit(tk::Element& e, GtkTreePath* p) {
  Tree& t = tree(e);
  Quiet q(t);
  g_object_set(t.text, "editable", TRUE, nullptr);
  gtk_tree_view_set_cursor_on_cell(GTK_TREE_VIEW(t.view), p, t.column, t.text, TRUE);
  g_object_set(t.text, "editable", FALSE, nullptr);
}

// Renames a node in place when SHOWRENAME allows, and showrename_cb does.
void start_rename(tk::Element& e, int id) {
  Tree& t = tree(e);
  GtkTreeIter it;
  if (!tk::is_yes(tk::get_attribute(e, "SHOWRENAME")) || !iter_of(t, id, it)) return;
  GtkTreePath* p = path_of(t, &it);
  GtkTreeRowReference* ref = gtk_tree_row_reference_new(model(t), p);
  gtk_tree_path_free(p);
  const int r = tk::call(e, "showrename_cb", {id});
  if (tk::alive(&e) && e.is_mapped && r != tk::IGNORE && gtk_tree_row_reference_valid(ref)) {
    p = gtk_tree_row_reference_get_path(ref);
    edit(e, p);
    gtk_tree_path_free(p);
  }
  gtk_tree_row_reference_free(ref);
}

gboolean rename_focus(gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  tree(e).rename_timer = 0;
  start_rename(e, focus_id(tree(e)));
  return G_SOURCE_REMOVE;
}

// A title refused after Enter: the editor opens again with it.
gboolean edit_again(gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Tree& t = tree(e);
  t.rename_again = 0;
  GtkTreePath* p = nullptr;
  gtk_tree_view_get_cursor(GTK_TREE_VIEW(t.view), &p, nullptr);
  if (p) {
    edit(e, p);
    gtk_tree_path_free(p);
  }
  t.rename_text.clear();
  return G_SOURCE_REMOVE;
}

gboolean on_editor_key(GtkWidget*, GdkEventKey* ev, gpointer data) {
  if (ev->keyval == GDK_KEY_Return || ev->keyval == GDK_KEY_KP_Enter || ev->keyval == GDK_KEY_ISO_Enter)
    tree(*static_cast<tk::Element*>(data)).rename_entered = true;
  return FALSE;
}

void on_editing_started(GtkCellRenderer*, GtkCellEditable* editable, const gchar*, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Tree& t = tree(e);
  t.rename_entered = false;
  if (!GTK_IS_ENTRY(editable)) return;
  g_signal_connect(editable, "key-press-event", G_CALLBACK(on_editor_key), &e);
  if (!t.rename_text.empty()) gtk_entry_set_text(GTK_ENTRY(editable), t.rename_text.c_str());
}

void on_edited(GtkCellRendererText*, const gchar* path, const gchar* text, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Tree& t = tree(e);
  const bool entered = t.rename_entered;
  t.rename_entered = false;
  GtkTreeIter it;
  if (!gtk_tree_model_get_iter_from_string(model(t), &it, path)) return;
  GtkTreePath* p = path_of(t, &it);
  GtkTreeRowReference* ref = gtk_tree_row_reference_new(model(t), p);
  gtk_tree_path_free(p);
  const std::string title = text;
  const int r = tk::call(e, "rename_cb", {id_of(t, &it), title.c_str()});
  if (tk::alive(&e) && e.is_mapped && gtk_tree_row_reference_valid(ref)) {
    p = gtk_tree_row_reference_get_path(ref);
    iter_at(t, p, it);
    gtk_tree_path_free(p);
    if (r != tk::IGNORE) {
      node(t, &it)->title = title;
      redraw_row(t, &it);
    } else if (entered && !t.rename_again) {
      t.rename_text = title;
      t.rename_again = g_idle_add(edit_again, &e);
    }
  }
  gtk_tree_row_reference_free(ref);
}

// --- User input -------------------------------------------------------------------

// What the user marked and unmarked since the marks were last seen: the
// ones left first, then the ones taken. With MARKMODE=MULTIPLE several left
// at once go to multiunselection_cb, and a range marked in one go (Shift,
// or several nodes at once) to multiselection_cb, the whole range, when
// the script has them.
void on_selection(GtkTreeSelection*, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Tree& t = tree(e);
  if (t.quiet) {
    t.marks_stale = true;
    return;
  }
  index(t);
  std::vector<int> off, on, marked;
  for (GtkTreeIter& it : t.order) {
    Node* n = node(t, &it);
    const bool now = is_marked(t, &it);
    if (now != n->marked) (now ? on : off).push_back(n->id);
    if (now) marked.push_back(n->id);
    n->marked = now;
  }
  const bool many = multiple(e);
  if (many && off.size() > 1 && tk::has_callback(e, "multiunselection_cb")) {
    tk::call(e, "multiunselection_cb", {tk::Arg::pushed(push_ids, &off), static_cast<int>(off.size())});
  } else {
    for (int id : off) {
      if (!tk::alive(&e)) return;
      tk::call(e, "selection_cb", {id, 0});
    }
  }
  if (!tk::alive(&e)) return;
  GdkModifierType mods{};
  const bool shift = gtk_get_current_event_state(&mods) && (mods & GDK_SHIFT_MASK);
  const bool range = marked.size() > 1 && marked.back() - marked.front() + 1 == static_cast<int>(marked.size());
  if (many && range && !on.empty() && (shift || on.size() > 1) && tk::has_callback(e, "multiselection_cb")) {
    tk::call(e, "multiselection_cb", {tk::Arg::pushed(push_ids, &marked), static_cast<int>(marked.size())});
  } else {
    for (int id : on) {
      if (!tk::alive(&e)) return;
      tk::call(e, "selection_cb", {id, 1});
    }
  }
}

// The user opens or closes a branch: branchopen_cb / branchclose_cb may
// refuse, and may change the branch's children first (GTK's own expansion
// is held back while the script runs, then done quietly).
gboolean test_row(GtkTreeView* view, GtkTreeIter* it, GtkTreePath* p, tk::Element& e, bool open) {
  Tree& t = tree(e);
  if (t.quiet) return FALSE;
  GtkTreeRowReference* ref = gtk_tree_row_reference_new(model(t), p);
  const int r = tk::call(e, open ? "branchopen_cb" : "branchclose_cb", {id_of(t, it)});
  if (tk::alive(&e) && e.is_mapped && r != tk::IGNORE && gtk_tree_row_reference_valid(ref)) {
    GtkTreePath* now = gtk_tree_row_reference_get_path(ref);
    Quiet q(t);
    if (open)
      gtk_tree_view_expand_row(view, now, FALSE);
    else
      gtk_tree_view_collapse_row(view, now);
    gtk_tree_path_free(now);
  }
  gtk_tree_row_reference_free(ref);
  return TRUE;
}

gboolean on_test_expand(GtkTreeView* v, GtkTreeIter* it, GtkTreePath* p, gpointer data) {
  return test_row(v, it, p, *static_cast<tk::Element*>(data), true);
}

gboolean on_test_collapse(GtkTreeView* v, GtkTreeIter* it, GtkTreePath* p, gpointer data) {
  return test_row(v, it, p, *static_cast<tk::Element*>(data), false);
}

// An opened branch shows its child branches as their states say (GTK
// forgets them while the parent is closed).
void on_row_expanded(GtkTreeView*, GtkTreeIter* it, GtkTreePath*, gpointer data) {
  Tree& t = tree(*static_cast<tk::Element*>(data));
  node(t, it)->expanded = true;
  for (GtkTreeIter& c : children_of(t, it))
    if (node(t, &c)->expanded) show_state(t, &c);
}

void on_row_collapsed(GtkTreeView*, GtkTreeIter* it, GtkTreePath*, gpointer data) {
  node(tree(*static_cast<tk::Element*>(data)), it)->expanded = false;
}

// Opens or closes a branch as the user asked (double click, Enter), or
// executes a leaf.
void activate(tk::Element& e, GtkTreePath* p) {
  Tree& t = tree(e);
  GtkTreeIter it;
  if (!iter_at(t, p, it)) return;
  GtkTreeView* v = GTK_TREE_VIEW(t.view);
  if (!node(t, &it)->branch)
    tk::call(e, "executeleaf_cb", {id_of(t, &it)});
  else if (gtk_tree_view_row_expanded(v, p))
    gtk_tree_view_collapse_row(v, p);
  else
    gtk_tree_view_expand_row(v, p, FALSE);
}

void stop_rename_timer(Tree& t) {
  if (t.rename_timer) g_source_remove(t.rename_timer);
  t.rename_timer = 0;
}

gboolean on_button(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Tree& t = tree(e);
  GtkTreeView* v = GTK_TREE_VIEW(w);
  if (ev->window != gtk_tree_view_get_bin_window(v)) return FALSE;
  GtkTreePath* p = nullptr;
  if (!gtk_tree_view_get_path_at_pos(v, static_cast<int>(ev->x), static_cast<int>(ev->y), &p, nullptr,
                                     nullptr, nullptr))
    return FALSE;
  GdkRectangle cell;
  gtk_tree_view_get_cell_area(v, p, t.column, &cell);
  const bool on_node = ev->x >= cell.x;  // not on the expander
  GtkTreeIter it;
  iter_at(t, p, it);
  gboolean taken = FALSE;
  if (ev->type == GDK_BUTTON_PRESS && ev->button == 3) {
    tk::call(e, "rightclick_cb", {id_of(t, &it)});
    taken = TRUE;
  } else if (ev->type == GDK_2BUTTON_PRESS && ev->button == 1 && on_node) {
    stop_rename_timer(t);
    activate(e, p);
    taken = TRUE;
  } else if (ev->type == GDK_BUTTON_PRESS && ev->button == 1) {
    stop_rename_timer(t);
    if (t.pressed) gtk_tree_row_reference_free(t.pressed);
    t.pressed = gtk_tree_row_reference_new(model(t), p);
    const bool plain = (ev->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) == 0;
    if (plain && on_node && focus_id(t) == id_of(t, &it) && is_marked(t, &it) &&
        tk::is_yes(tk::get_attribute(e, "SHOWRENAME"))) {
      int ms = 400;
      g_object_get(gtk_widget_get_settings(w), "gtk-double-click-time", &ms, nullptr);
      t.rename_timer = g_timeout_add(static_cast<guint>(ms) + 50, rename_focus, &e);
    }
  }
  gtk_tree_path_free(p);
  return taken;
}

gboolean on_key(GtkWidget* w, GdkEventKey* ev, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Tree& t = tree(e);
  const guint k = ev->keyval;
  if (!gtk_widget_is_focus(w)) return FALSE;  // a key the rename editor left
  if (k == GDK_KEY_Return || k == GDK_KEY_KP_Enter || k == GDK_KEY_ISO_Enter) {
    GtkTreePath* p = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(t.view), &p, nullptr);
    if (p) {
      activate(e, p);
      gtk_tree_path_free(p);
    }
    return TRUE;
  }
  if (k == GDK_KEY_F2) {
    start_rename(e, focus_id(t));
    return TRUE;
  }
  return FALSE;
}

// Drag and drop of nodes (SHOWDRAGDROP): GTK runs the drag; the drop is
// ours, so that dragdrop_cb decides and the node lands where the toolkit
// puts it.
const GtkTargetEntry drag_target = {const_cast<gchar*>("tk-tree-node"), GTK_TARGET_SAME_WIDGET, 0};

void on_drag_begin(GtkWidget*, GdkDragContext*, gpointer data) {
  Tree& t = tree(*static_cast<tk::Element*>(data));
  stop_rename_timer(t);
  if (t.dragged) gtk_tree_row_reference_free(t.dragged);
  t.dragged = t.pressed ? gtk_tree_row_reference_copy(t.pressed) : nullptr;
}

gboolean on_drag_drop(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  Tree& t = tree(e);
  GtkTreePath* dst = nullptr;
  gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(w), x, y, &dst, nullptr);
  GtkTreePath* src = t.dragged ? gtk_tree_row_reference_get_path(t.dragged) : nullptr;
  GtkTreeIter from, to;
  bool done = false;
  if (iter_at(t, src, from) && iter_at(t, dst, to)) {
    GdkModifierType mods =
        static_cast<GdkModifierType>(gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(gtk_widget_get_display(w))));
    const int shift = (mods & GDK_SHIFT_MASK) != 0, control = (mods & GDK_CONTROL_MASK) != 0;
    const int drag_id = id_of(t, &from), drop_id = id_of(t, &to);
    const bool same = drag_id == drop_id;
    if (!same || tk::is_yes(tk::get_attribute(e, "DROPEQUALDRAG"))) {
      GtkTreeRowReference* a = gtk_tree_row_reference_new(model(t), src);
      GtkTreeRowReference* b = gtk_tree_row_reference_new(model(t), dst);
      const bool has = tk::has_callback(e, "dragdrop_cb");
      const int r = has ? tk::call(e, "dragdrop_cb", {drag_id, drop_id, shift, control}) : tk::CONTINUE;
      if (tk::alive(&e) && e.is_mapped && !same && r == tk::CONTINUE && gtk_tree_row_reference_valid(a) &&
          gtk_tree_row_reference_valid(b)) {
        GtkTreePath* pa = gtk_tree_row_reference_get_path(a);
        GtkTreePath* pb = gtk_tree_row_reference_get_path(b);
        iter_at(t, pa, from);
        iter_at(t, pb, to);
        done = move_node(e, &from, &to, !control);
        gtk_tree_path_free(pa);
        gtk_tree_path_free(pb);
      }
      gtk_tree_row_reference_free(a);
      gtk_tree_row_reference_free(b);
    }
  }
  if (src) gtk_tree_path_free(src);
  if (dst) gtk_tree_path_free(dst);
  gtk_drag_finish(ctx, done, FALSE, time);
  return TRUE;
}

// --- Node attributes -------------------------------------------------------------

enum NodeAttr {
  TITLE, STATE, KIND, PARENT, DEPTH, CHILDCOUNT, TOTALCHILDCOUNT, COLOR, TITLEFONT, USERDATA, MARKED,
  IMAGE, IMAGEEXPANDED, ADDLEAF, ADDBRANCH, INSERTLEAF, INSERTBRANCH, DELNODE, COPYNODE, MOVENODE, RENAME,
};
const char* const node_attrs[] = {
    "TITLE", "STATE", "KIND", "PARENT", "DEPTH", "CHILDCOUNT", "TOTALCHILDCOUNT", "COLOR", "TITLEFONT",
    "USERDATA", "MARKED", "IMAGE", "IMAGEEXPANDED", "ADDLEAF", "ADDBRANCH", "INSERTLEAF", "INSERTBRANCH",
    "DELNODE", "COPYNODE", "MOVENODE", "RENAME",
};
constexpr int FOCUS = INT_MIN;  // no id given: the focus node

// A whole number, possibly negative; FOCUS when the text is empty.
bool parse_id(const char* s, int& id) {
  if (!*s) {
    id = FOCUS;
    return true;
  }
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end || v < -1 || v > INT_MAX || !(*s == '-' || (*s >= '0' && *s <= '9'))) return false;
  id = static_cast<int>(v);
  return true;
}

// Splits "TITLEFONT12" into the attribute and the id; the longest name
// that leaves a valid id wins ("IMAGEEXPANDED3" is not IMAGE).
bool split(const char* name, NodeAttr& a, int& id) {
  size_t best = 0;
  for (size_t i = 0; i < std::size(node_attrs); ++i) {
    const size_t n = std::strlen(node_attrs[i]);
    int v;
    if (n > best && std::strncmp(name, node_attrs[i], n) == 0 && parse_id(name + n, v)) {
      best = n;
      a = static_cast<NodeAttr>(i);
      id = v;
    }
  }
  return best > 0;
}

void set_font_of(Node& n, const char* v) {
  if (n.font_desc) pango_font_description_free(n.font_desc);
  n.font_desc = v ? tk::parse_font(v) : nullptr;
  n.font = v ? v : "";
}

// The node attributes that only change the node itself, by row.
void set_node(tk::Element& e, GtkTreeIter* it, NodeAttr a, const char* v) {
  Tree& t = tree(e);
  Node& n = *node(t, it);
  switch (a) {
    case TITLE: n.title = v ? v : ""; break;
    case COLOR:
      if (!v) n.color.clear();
      else if (tk::parse_color(v, n.rgba)) n.color = v;
      break;
    case TITLEFONT: set_font_of(n, v); break;
    case USERDATA: n.userdata = v ? v : ""; break;
    case IMAGE: n.image = v ? v : ""; break;
    case IMAGEEXPANDED: n.image_expanded = v ? v : ""; break;
    case MARKED: set_marked(t, it, tk::is_yes(v)); return;
    case STATE:
      if (!n.branch || !v) return;
      if (strcasecmp(v, "EXPANDED") == 0) n.expanded = true;
      else if (strcasecmp(v, "COLLAPSED") == 0) n.expanded = false;
      else return;
      show_state(t, it);
      return;
    default: return;
  }
  redraw_row(t, it);
}

int total_children(Tree& t, GtkTreeIter* it) {
  int n = 0;
  for (GtkTreeIter& c : children_of(t, it)) n += 1 + total_children(t, &c);
  return n;
}

const char* get_node(tk::Element& e, GtkTreeIter* it, NodeAttr a) {
  Tree& t = tree(e);
  const Node& n = *node(t, it);
  GtkTreeIter up;
  switch (a) {
    case TITLE: return tk::ret(n.title);
    case STATE: return n.branch ? (n.expanded ? "EXPANDED" : "COLLAPSED") : nullptr;
    case KIND: return n.branch ? "BRANCH" : "LEAF";
    case PARENT:
      return gtk_tree_model_iter_parent(model(t), &up, it) ? tk::ret_printf("%d", id_of(t, &up)) : nullptr;
    case DEPTH: return tk::ret_printf("%d", gtk_tree_store_iter_depth(t.store, it));
    case CHILDCOUNT: return tk::ret_printf("%d", gtk_tree_model_iter_n_children(model(t), it));
    case TOTALCHILDCOUNT: return tk::ret_printf("%d", total_children(t, it));
    case COLOR:
      if (!n.color.empty()) return tk::ret(n.color);
      return tk::get_attribute(e, "FGCOLOR");
    case TITLEFONT: return n.font.empty() ? nullptr : tk::ret(n.font);
    case USERDATA: return n.userdata.empty() ? nullptr : tk::ret(n.userdata);
    case MARKED: return is_marked(t, it) ? "YES" : "NO";
    default: return nullptr;
  }
}

// Node attributes of a mapped tree; before the map they are only kept
// (those of the first node reach the root that the map adds).
bool set_numbered(tk::Element& e, const char* name, const char* v) {
  NodeAttr a;
  int id;
  if (!split(name, a, id)) return true;
  const bool action = a >= ADDLEAF;
  if (!e.is_mapped) return !action && a != KIND && a != PARENT && a != DEPTH && a != CHILDCOUNT &&
                            a != TOTALCHILDCOUNT;
  Tree& t = tree(e);
  if (id == FOCUS) id = focus_id(t);
  GtkTreeIter it, to;
  switch (a) {
    case ADDLEAF:
    case ADDBRANCH:
    case INSERTLEAF:
    case INSERTBRANCH:
      add_node(e, id, a == ADDBRANCH || a == INSERTBRANCH, a == INSERTLEAF || a == INSERTBRANCH, v);
      break;
    case DELNODE:
      if (v) del_node(e, id, v);
      break;
    case COPYNODE:
    case MOVENODE: {
      int dst;
      if (v && parse_id(v, dst) && iter_of(t, id, it) && iter_of(t, dst, to)) move_node(e, &it, &to, a == MOVENODE);
      break;
    }
    case RENAME: start_rename(e, id); break;
    default:
      if (iter_of(t, id, it)) set_node(e, &it, a, v);
  }
  return false;
}

const char* get_numbered(tk::Element& e, const char* name) {
  NodeAttr a;
  int id;
  if (!e.is_mapped || !split(name, a, id)) return nullptr;
  Tree& t = tree(e);
  GtkTreeIter it;
  if (!iter_of(t, id == FOCUS ? focus_id(t) : id, it)) return nullptr;
  return get_node(e, &it, a);
}

// TITLE without an id is declared, so that an empty tree does not show
// its dialog's TITLE; NAME is the old name of the same attribute.
bool set_title(tk::Element& e, const char* v) { return set_numbered(e, "TITLE", v); }
const char* get_title(tk::Element& e) { return get_numbered(e, "TITLE"); }

// --- Tree attributes ----------------------------------------------------------------

const char* get_count(tk::Element& e) { return tk::ret_printf("%d", e.is_mapped ? count(tree(e)) : 0); }

// The nodes that show (all their parents expanded), by id.
void visible(Tree& t, GtkTreeIter* parent, std::vector<int>& out) {
  for (GtkTreeIter& c : children_of(t, parent)) {
    out.push_back(id_of(t, &c));
    GtkTreePath* p = path_of(t, &c);
    if (gtk_tree_view_row_expanded(GTK_TREE_VIEW(t.view), p)) visible(t, &c, out);
    gtk_tree_path_free(p);
  }
}

// VALUE: a node id, or a move from the focus node among the nodes that
// show.
bool set_value(tk::Element& e, const char* v) {
  Tree& t = tree(e);
  if (!v || count(t) == 0) return false;
  int id = -1;
  if (!parse_id(v, id) || id == FOCUS) {
    std::vector<int> shown;
    visible(t, nullptr, shown);
    const int focus = focus_id(t);
    int at = 0;
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i] == focus) at = static_cast<int>(i);
    const int last = static_cast<int>(shown.size()) - 1;
    int to;
    if (strcasecmp(v, "ROOT") == 0 || strcasecmp(v, "FIRST") == 0) to = 0;
    else if (strcasecmp(v, "LAST") == 0) to = last;
    else if (strcasecmp(v, "NEXT") == 0) to = std::min(at + 1, last);
    else if (strcasecmp(v, "PREVIOUS") == 0) to = std::max(at - 1, 0);
    else if (strcasecmp(v, "PGDN") == 0) to = std::min(at + 10, last);
    else if (strcasecmp(v, "PGUP") == 0) to = std::max(at - 10, 0);
    else return false;
    id = shown[static_cast<size_t>(to)];
  }
  GtkTreeIter it;
  if (iter_of(t, id, it)) set_focus(e, &it);
  return false;
}

const char* get_value(tk::Element& e) {
  Tree& t = tree(e);
  const int id = focus_id(t);
  return tk::ret_printf("%d", id >= 0 ? id : (count(t) > 0 ? 0 : -1));
}

void apply_markmode(tk::Element& e) {
  Tree& t = tree(e);
  Quiet q(t);
  const bool many = multiple(e);
  gtk_tree_selection_set_mode(t.selection, many ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
  gtk_tree_view_set_rubber_banding(GTK_TREE_VIEW(t.view),
                                   many && !tk::is_yes(tk::get_attribute(e, "SHOWDRAGDROP")));
  t.marks_stale = true;
}

bool set_markmode(tk::Element& e, const char* v) {
  if (v && strcasecmp(v, "SINGLE") != 0 && strcasecmp(v, "MULTIPLE") != 0) return false;
  if (v) e.attrs["MARKMODE"] = v;
  else e.attrs.erase("MARKMODE");
  apply_markmode(e);
  return true;
}

// MARK: a range "start-end", INVERTid, BLOCK, CLEARALL, MARKALL, INVERTALL.
bool set_mark(tk::Element& e, const char* v) {
  Tree& t = tree(e);
  if (!v || !multiple(e)) return false;
  const int n = count(t);
  std::vector<char> want(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) want[static_cast<size_t>(i)] = is_marked(t, &t.order[static_cast<size_t>(i)]);
  auto range = [&](int a, int b) {
    if (a > b) std::swap(a, b);
    for (int i = std::max(a, 0); i <= b && i < n; ++i) want[static_cast<size_t>(i)] = 1;
  };
  int a = 0, b = 0;
  char end = 0;
  if (strcasecmp(v, "CLEARALL") == 0 || strcasecmp(v, "MARKALL") == 0) {
    std::fill(want.begin(), want.end(), strcasecmp(v, "MARKALL") == 0);
  } else if (strcasecmp(v, "INVERTALL") == 0) {
    for (char& w : want) w = !w;
  } else if (strcasecmp(v, "BLOCK") == 0) {
    range(tk::attr_int(e, "MARKSTART", 0), focus_id(t));
  } else if (strncasecmp(v, "INVERT", 6) == 0) {
    int id;
    if (!parse_id(v + 6, id)) return false;
    if (id == FOCUS) id = focus_id(t);
    if (id >= 0 && id < n) want[static_cast<size_t>(id)] = !want[static_cast<size_t>(id)];
  } else if (std::sscanf(v, "%d-%d%c", &a, &b, &end) == 2) {
    range(a, b);
  } else {
    return false;
  }
  Quiet q(t);
  for (int i = 0; i < n; ++i) {
    GtkTreeIter* it = &t.order[static_cast<size_t>(i)];
    if (want[static_cast<size_t>(i)])
      gtk_tree_selection_select_iter(t.selection, it);
    else
      gtk_tree_selection_unselect_iter(t.selection, it);
  }
  return false;
}

const char* get_markednodes(tk::Element& e) {
  Tree& t = tree(e);
  index(t);
  std::string s;
  for (GtkTreeIter& it : t.order) s += is_marked(t, &it) ? '+' : '-';
  return tk::ret(s);
}

bool set_markednodes(tk::Element& e, const char* v) {
  Tree& t = tree(e);
  if (!v || !multiple(e)) return false;
  index(t);
  Quiet q(t);
  for (size_t i = 0; v[i] && i < t.order.size(); ++i) {
    if (v[i] == '+') gtk_tree_selection_select_iter(t.selection, &t.order[i]);
    if (v[i] == '-') gtk_tree_selection_unselect_iter(t.selection, &t.order[i]);
  }
  return false;
}

bool set_expandall(tk::Element& e, const char* v) {
  Tree& t = tree(e);
  Quiet q(t);
  index(t);
  const bool open = tk::is_yes(v);
  for (GtkTreeIter& it : t.order) node(t, &it)->expanded = node(t, &it)->branch && open;
  if (open)
    gtk_tree_view_expand_all(GTK_TREE_VIEW(t.view));
  else
    gtk_tree_view_collapse_all(GTK_TREE_VIEW(t.view));
  return false;
}

bool set_topitem(tk::Element& e, const char* v) {
  Tree& t = tree(e);
  GtkTreeIter it;
  int id;
  if (!v || !parse_id(v, id) || !iter_of(t, id, it)) return false;
  GtkTreePath* p = path_of(t, &it);
  expand_parents(t, p);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(t.view), p, nullptr, TRUE, 0, 0);
  gtk_tree_path_free(p);
  return false;
}

bool set_redraw_view(tk::Element& e, const char*) {
  if (e.is_mapped) gtk_widget_queue_draw(tree(e).view);
  return true;
}

bool set_spacing(tk::Element& e, const char* v) {
  g_object_set(tree(e).text, "ypad", v ? std::atoi(v) : 0, nullptr);
  return true;
}

bool set_indentation(tk::Element& e, const char* v) {
  gtk_tree_view_set_level_indentation(GTK_TREE_VIEW(tree(e).view), v ? std::atoi(v) : 0);
  return true;
}

// --- Class -----------------------------------------------------------------------

// The attributes of the first node set before the map, given to the root.
void apply_to_root(tk::Element& e, GtkTreeIter* root) {
  for (NodeAttr a : {TITLE, STATE, COLOR, TITLEFONT, USERDATA, MARKED, IMAGE, IMAGEEXPANDED})
    for (const char* id : {"", "0"}) {
      const std::string name = std::string(node_attrs[a]) + id;
      if (const char* v = tk::stored(e, name.c_str())) {
        set_node(e, root, a, v);
        e.attrs.erase(name);
      }
    }
  if (const char* v = tk::stored(e, "NAME")) set_node(e, root, TITLE, v);
}

void map(tk::Element& e) {
  Tree& t = tree(e);
  tk::initial_size(e, "RASTERSIZE", "400x200");
  t.store = gtk_tree_store_new(1, G_TYPE_POINTER);
  t.view = gtk_tree_view_new_with_model(model(t));
  GtkTreeView* v = GTK_TREE_VIEW(t.view);
  gtk_tree_view_set_headers_visible(v, FALSE);
  gtk_tree_view_set_enable_search(v, FALSE);
  gtk_tree_view_set_enable_tree_lines(v, !tk::is_yes(tk::get_attribute(e, "HIDELINES")));
  gtk_tree_view_set_show_expanders(v, !tk::is_yes(tk::get_attribute(e, "HIDEBUTTONS")));
  if (!tk::is_yes(tk::get_attribute(e, "CANFOCUS"))) gtk_widget_set_can_focus(t.view, FALSE);
  t.column = gtk_tree_view_column_new();
  GtkCellRenderer* pix = gtk_cell_renderer_pixbuf_new();
  t.text = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(t.column, pix, FALSE);
  gtk_tree_view_column_pack_start(t.column, t.text, TRUE);
  gtk_tree_view_column_set_cell_data_func(t.column, pix, cell_data, &e, nullptr);
  gtk_tree_view_column_set_cell_data_func(t.column, t.text, cell_data, &e, nullptr);
  gtk_tree_view_append_column(v, t.column);
  g_signal_connect(t.text, "edited", G_CALLBACK(on_edited), &e);
  g_signal_connect(t.text, "editing-started", G_CALLBACK(on_editing_started), &e);

  t.selection = gtk_tree_view_get_selection(v);
  g_signal_connect(t.selection, "changed", G_CALLBACK(on_selection), &e);
  g_signal_connect(t.view, "test-expand-row", G_CALLBACK(on_test_expand), &e);
  g_signal_connect(t.view, "test-collapse-row", G_CALLBACK(on_test_collapse), &e);
  g_signal_connect(t.view, "row-expanded", G_CALLBACK(on_row_expanded), &e);
  g_signal_connect(t.view, "row-collapsed", G_CALLBACK(on_row_collapsed), &e);
  g_signal_connect(t.view, "button-press-event", G_CALLBACK(on_button), &e);
  g_signal_connect(t.view, "key-press-event", G_CALLBACK(on_key), &e);
  if (tk::is_yes(tk::get_attribute(e, "SHOWDRAGDROP"))) {
    const GdkDragAction actions = static_cast<GdkDragAction>(GDK_ACTION_MOVE | GDK_ACTION_COPY);
    gtk_tree_view_enable_model_drag_source(v, GDK_BUTTON1_MASK, &drag_target, 1, actions);
    gtk_tree_view_enable_model_drag_dest(v, &drag_target, 1, actions);
    g_signal_connect(t.view, "drag-begin", G_CALLBACK(on_drag_begin), &e);
    g_signal_connect(t.view, "drag-drop", G_CALLBACK(on_drag_drop), &e);
  }

  e.widget = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(e.widget);
  gtk_scrolled_window_set_policy(sw, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(sw, GTK_SHADOW_IN);
  gtk_widget_set_can_focus(e.widget, FALSE);  // the rows take the keys (see list.cpp)
  // Without RASTERSIZE the tree is as wide as its nodes and a few lines
  // high, however many nodes it has; they scroll.
  gtk_scrolled_window_set_propagate_natural_width(sw, TRUE);
  int cw, ch;
  tk::char_size(e, cw, ch);
  gtk_scrolled_window_set_min_content_height(sw, 6 * ch);
  gtk_container_add(GTK_CONTAINER(sw), t.view);
  gtk_widget_show(t.view);

  apply_markmode(e);
  if (tk::is_yes(tk::get_attribute(e, "ADDROOT"))) {
    GtkTreeIter root;
    add_node(e, -1, true, false, "", &root);
    apply_to_root(e, &root);
  }
}

// The nodes go with the widget, without noderemoved_cb.
void unmap(tk::Element& e) {
  if (!e.state) return;
  Tree& t = tree(e);
  if (!t.store) return;
  stop_rename_timer(t);
  if (t.rename_again) g_source_remove(t.rename_again);
  t.rename_again = 0;
  g_signal_handlers_disconnect_by_data(t.view, &e);
  g_signal_handlers_disconnect_by_data(t.selection, &e);
  g_signal_handlers_disconnect_by_data(t.text, &e);
  gtk_tree_view_set_model(GTK_TREE_VIEW(t.view), nullptr);  // it would draw the nodes going
  index(t);
  for (GtkTreeIter& it : t.order) {
    Node* n = node(t, &it);
    tk::unref(n->userid);
    delete n;
  }
  g_object_unref(t.store);
  for (GtkTreeRowReference* r : {t.pressed, t.dragged})
    if (r) gtk_tree_row_reference_free(r);
  e.state.reset();
}

const tk::AttrDef attributes[] = {
    {"ADDEXPANDED", "YES", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"ADDROOT", "YES", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"CANFOCUS", "YES", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"HIDELINES", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"HIDEBUTTONS", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"SHOWDRAGDROP", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"SHOWRENAME", "NO", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"DROPEQUALDRAG", "NO", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"EXPAND", "YES", tk::set_relayout, nullptr, tk::ATTR_NOT_MAPPED},
    {"COUNT", nullptr, nullptr, get_count, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"TITLE", nullptr, set_title, get_title, tk::ATTR_NOT_MAPPED},
    {"NAME", nullptr, set_title, get_title, tk::ATTR_NOT_MAPPED},
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_DEFAULT},
    {"MARKMODE", "SINGLE", set_markmode, nullptr, tk::ATTR_DEFAULT},
    {"MARK", nullptr, set_mark, nullptr, tk::ATTR_WRITEONLY},
    {"MARKEDNODES", nullptr, set_markednodes, get_markednodes, tk::ATTR_DEFAULT},
    {"MARKSTART", "0", nullptr, nullptr, tk::ATTR_NOT_MAPPED},
    {"EXPANDALL", nullptr, set_expandall, nullptr, tk::ATTR_WRITEONLY},
    {"TOPITEM", nullptr, set_topitem, nullptr, tk::ATTR_WRITEONLY},
    {"SPACING", "0", set_spacing, nullptr, tk::ATTR_DEFAULT},
    {"INDENTATION", nullptr, set_indentation, nullptr, tk::ATTR_DEFAULT},
    {"IMAGELEAF", "IMGLEAF", set_redraw_view, nullptr, tk::ATTR_NOT_MAPPED},
    {"IMAGEBRANCHCOLLAPSED", "IMGCOLLAPSED", set_redraw_view, nullptr, tk::ATTR_NOT_MAPPED},
    {"IMAGEBRANCHEXPANDED", "IMGEXPANDED", set_redraw_view, nullptr, tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"selection_cb",  "multiselection_cb", "multiunselection_cb",
                                 "branchopen_cb", "branchclose_cb",    "executeleaf_cb",
                                 "showrename_cb", "rename_cb",         "dragdrop_cb",
                                 "noderemoved_cb", "rightclick_cb"};

const tk::ClassDef tree_class{
    .name = "tree",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .set_numbered = set_numbered,
    .get_numbered = get_numbered,
};

// --- Lua functions ------------------------------------------------------------------

tk::Element* check_tree(lua_State* L, int idx) {
  tk::Element* e = tk::check_element(L, idx);
  luaL_argcheck(L, e->cls == &tree_class, idx, "tree expected");
  return e;
}

// The node with that id of a mapped tree, or null.
Node* node_arg(tk::Element& e, int id, GtkTreeIter* it = nullptr) {
  if (!e.is_mapped) return nullptr;
  GtkTreeIter r;
  if (!iter_of(tree(e), id, r)) return nullptr;
  if (it) *it = r;
  return node(tree(e), &r);
}

// Keeps the value at idx (nil: none) as the node's userid.
void set_userid(lua_State* L, Node& n, int idx) {
  luaL_unref(L, LUA_REGISTRYINDEX, n.userid);
  n.userid = LUA_NOREF;
  if (lua_isnil(L, idx)) return;
  lua_pushvalue(L, idx);
  n.userid = luaL_ref(L, LUA_REGISTRYINDEX);
}

// iup.TreeSetUserId(ih, id, userid) -> non-zero when the node exists.
int l_setuserid(lua_State* L) {
  tk::Element* e = check_tree(L, 1);
  const int id = luaL_checkint(L, 2);
  luaL_checkany(L, 3);
  Node* n = node_arg(*e, id);
  if (n) set_userid(L, *n, 3);
  lua_pushinteger(L, n ? 1 : 0);
  return 1;
}

int l_getuserid(lua_State* L) {
  tk::Element* e = check_tree(L, 1);
  Node* n = node_arg(*e, luaL_checkint(L, 2));
  if (n && n->userid != LUA_NOREF)
    lua_rawgeti(L, LUA_REGISTRYINDEX, n->userid);
  else
    lua_pushnil(L);
  return 1;
}

// iup.TreeGetId(ih, userid) -> the id of the node that has it, or nil.
int l_getid(lua_State* L) {
  tk::Element* e = check_tree(L, 1);
  luaL_checkany(L, 2);
  if (!e->is_mapped) return 0;
  Tree& t = tree(*e);
  index(t);
  for (GtkTreeIter& it : t.order) {
    Node* n = node(t, &it);
    if (n->userid == LUA_NOREF) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, n->userid);
    const bool same = lua_rawequal(L, -1, 2);
    lua_pop(L, 1);
    if (same) {
      lua_pushinteger(L, n->id);
      return 1;
    }
  }
  return 0;
}

// Sets name..id = value for each string key of the table at `attrs`
// (values as iup's fields take them: strings, numbers, elements by name).
void set_attributes(lua_State* L, tk::Element& e, int id, int attrs) {
  lua_pushnil(L);
  while (lua_next(L, attrs)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      const char* value = nullptr;
      if (tk::Element* other = tk::to_element(L, -1))
        value = tk::name_of(*other);
      else if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
        value = lua_tostring(L, -1);  // converts the value, not the key
      luaL_Buffer b;
      luaL_buffinit(L, &b);
      for (const char* k = lua_tostring(L, -2); *k; ++k)
        luaL_addchar(&b, static_cast<char>(std::toupper(static_cast<unsigned char>(*k))));
      luaL_pushresult(&b);
      lua_pushfstring(L, "%s%d", lua_tostring(L, -1), id);
      if (value) tk::set_attribute(e, lua_tostring(L, -1), value);
      lua_pop(L, 2);
    }
    lua_pop(L, 1);
  }
}

int l_setnodeattributes(lua_State* L) {
  tk::Element* e = check_tree(L, 1);
  const int id = luaL_checkint(L, 2);
  luaL_checktype(L, 3, LUA_TTABLE);
  set_attributes(L, *e, id, 3);
  return 0;
}

// Sets the attributes on a node's ancestors (parent first) or on its
// descendants, which are the ids after it. Only ints and iters (no C++
// objects with destructors) are alive here while Lua runs.
int set_relatives(lua_State* L, bool ancestors) {
  tk::Element* e = check_tree(L, 1);
  const int id = luaL_checkint(L, 2);
  luaL_checktype(L, 3, LUA_TTABLE);
  GtkTreeIter it, up;
  if (!node_arg(*e, id, &it)) return 0;
  if (!ancestors) {
    const int n = total_children(tree(*e), &it);
    for (int k = 1; k <= n; ++k) set_attributes(L, *e, id + k, 3);
    return 0;
  }
  while (e->is_mapped && gtk_tree_model_iter_parent(model(tree(*e)), &up, &it)) {
    const int parent = id_of(tree(*e), &up);
    set_attributes(L, *e, parent, 3);
    if (!node_arg(*e, parent, &it)) break;
  }
  return 0;
}

int l_setancestorsattributes(lua_State* L) { return set_relatives(L, true); }
int l_setdescentsattributes(lua_State* L) { return set_relatives(L, false); }

// --- iup.TreeAddNodes ---

const char* field(lua_State* L, int t, const char* key) {
  lua_getfield(L, t, key);
  const char* v = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
  lua_pop(L, 1);  // the string stays in the table
  return v;
}

// The node attributes that a node's table may give.
void table_attributes(lua_State* L, tk::Element& e, GtkTreeIter* it, int t) {
  const std::pair<const char*, NodeAttr> keys[] = {{"color", COLOR},   {"state", STATE},
                                                   {"titlefont", TITLEFONT}, {"marked", MARKED},
                                                   {"image", IMAGE},   {"imageexpanded", IMAGEEXPANDED}};
  for (const auto& [key, a] : keys) {
    lua_getfield(L, t, key);
    const char* v = nullptr;
    if (tk::Element* img = tk::to_element(L, -1)) v = tk::name_of(*img);
    else if (lua_isstring(L, -1)) v = lua_tostring(L, -1);
    if (v) set_node(e, it, a, v);
    lua_pop(L, 1);
  }
  lua_getfield(L, t, "userid");
  if (!lua_isnil(L, -1)) set_userid(L, *node(tree(e), it), lua_gettop(L));
  lua_pop(L, 1);
}

void add_children(lua_State* L, tk::Element& e, GtkTreeIter* parent, GtkTreeIter* after, int t);

// Adds the node that the value at idx describes (a title is a leaf; a
// table with branchname or leafname a node with its attributes) at
// (parent, after); returns its row.
GtkTreeIter add_value(lua_State* L, tk::Element& e, GtkTreeIter* parent, GtkTreeIter* after, int idx) {
  const char* branch = lua_istable(L, idx) ? field(L, idx, "branchname") : nullptr;
  const char* title = branch ? branch
                      : lua_istable(L, idx) ? field(L, idx, "leafname")
                                            : lua_tostring(L, idx);
  GtkTreeIter it = insert_row(e, parent, after, new_node(e, branch != nullptr, title));
  if (lua_istable(L, idx)) {
    table_attributes(L, e, &it, idx);
    if (branch) add_children(L, e, &it, nullptr, idx);
  }
  return it;
}

// The array part of table t, as nodes under `parent` after `after` (null:
// from its first child on).
void add_children(lua_State* L, tk::Element& e, GtkTreeIter* parent, GtkTreeIter* after, int t) {
  GtkTreeIter last;
  for (int i = 1, n = static_cast<int>(lua_objlen(L, t)); i <= n; ++i) {
    lua_rawgeti(L, t, i);
    if (lua_istable(L, -1) || lua_isstring(L, -1)) {
      last = add_value(L, e, parent, after, lua_gettop(L));
      after = &last;
    }
    lua_pop(L, 1);
  }
}

// iup.TreeAddNodes(ih, tree, [id]): without an id the table is the first
// node itself (its branchname the root's title, its array the root's
// children); with one, it is a new node added at that id as ADDBRANCH
// would, or, without branchname and leafname, a list of such nodes.
int l_addnodes(lua_State* L) {
  tk::Element* e = check_tree(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  const bool has_id = !lua_isnoneornil(L, 3);
  const int id = has_id ? luaL_checkint(L, 3) : 0;
  lua_settop(L, 2);
  if (!e->is_mapped) return 0;
  Tree& t = tree(*e);
  GtkTreeIter ref, parent;
  const bool named = field(L, 2, "branchname") || field(L, 2, "leafname");
  if (!has_id && iter_of(t, 0, ref) && node(t, &ref)->branch) {
    if (const char* title = field(L, 2, "branchname")) set_node(*e, &ref, TITLE, title);
    table_attributes(L, *e, &ref, 2);
    add_children(L, *e, &ref, nullptr, 2);
    return 0;
  }
  // Where ADDBRANCHid would put a node: the first child of a branch, the
  // next sibling of a leaf, the first node for -1 or an empty tree.
  GtkTreeIter* in = nullptr;
  GtkTreeIter* after = nullptr;
  if (id == -1 || (!has_id && count(t) == 0)) {
  } else if (!iter_of(t, id, ref)) {
    return 0;
  } else if (node(t, &ref)->branch) {
    in = &ref;
  } else {
    in = gtk_tree_model_iter_parent(model(t), &parent, &ref) ? &parent : nullptr;
    after = &ref;
  }
  if (named)
    add_value(L, *e, in, after, 2);
  else
    add_children(L, *e, in, after, 2);
  return 0;
}

const luaL_Reg functions[] = {
    {"TreeSetUserId", l_setuserid},
    {"TreeGetUserId", l_getuserid},
    {"TreeGetId", l_getid},
    {"TreeAddNodes", l_addnodes},
    {"TreeSetNodeAttributes", l_setnodeattributes},
    {"TreeSetAncestorsAttributes", l_setancestorsattributes},
    {"TreeSetDescentsAttributes", l_setdescentsattributes},
    {nullptr, nullptr},
};

}  // namespace

extern const tk::Module tree_module{&tree_class, functions};
