// list: items "1", "2", ... in a list box (a GtkTreeView) or, with DROPDOWN
// at creation, a drop-down (a GtkComboBox); both show one GtkListStore.
// Before the list maps its items are plain attributes; after, the store
// holds them. A selection by the user calls `action` for the item left
// (state 0) and the item chosen (state 1), then valuechanged_cb.
//
// With MULTIPLE at creation the box selects many items. VALUE is then one
// '+' (selected) or '-' per item; a change by the user calls
// multiselect_cb with '+', '-' and 'x' (unchanged) per item when it is
// set, otherwise `action` for each item that changed, from the top; then
// valuechanged_cb.
#include "callback.h"
#include "element.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct List : tk::State {
  GtkListStore* store = nullptr;
  GtkWidget* view = nullptr;   // the tree view or the combo box
  GtkTreeSelection* selection = nullptr;  // the tree view's
  int quiet = 0;               // the toolkit itself is changing the list
  int selected = 0;            // the item selected last, 1-based (0: none)
  bool multiple = false;       // MULTIPLE: the tree view selects many
  std::string marks;           // MULTIPLE: '+' or '-' per item, as last seen
  bool focusing = false;       // the tree view is taking the focus
};

List& list(tk::Element& e) {
  if (!e.state) e.state = std::make_unique<List>();
  return e.data<List>();
}

bool dropdown(const tk::Element& e) { return tk::is_yes(tk::stored(e, "DROPDOWN")); }

// An item number: the whole name is a positive decimal number.
int item_number(const char* s) {
  if (!s || !*s) return -1;
  long n = 0;
  for (const char* p = s; *p; ++p) {
    if (*p < '0' || *p > '9' || n > 1000000000) return -1;
    n = n * 10 + (*p - '0');
  }
  return static_cast<int>(n);
}

int count(List& l) { return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(l.store), nullptr); }

bool nth(List& l, int item, GtkTreeIter& it) {
  return item >= 1 && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(l.store), &it, nullptr, item - 1);
}

std::string item_text(List& l, int item) {
  GtkTreeIter it;
  if (!nth(l, item, it)) return {};
  gchar* s = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(l.store), &it, 0, &s, -1);
  std::string r = s ? s : "";
  g_free(s);
  return r;
}

// '+' or '-' for each item, as the tree view shows them.
std::string shown_marks(List& l) {
  std::string m(static_cast<size_t>(count(l)), '-');
  GList* rows = gtk_tree_selection_get_selected_rows(l.selection, nullptr);
  for (GList* r = rows; r; r = r->next) {
    const int i = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(r->data))[0];
    if (i >= 0 && static_cast<size_t>(i) < m.size()) m[static_cast<size_t>(i)] = '+';
  }
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return m;
}

// The first item that marks select, 1-based, 0 for none.
int first_marked(const std::string& marks) {
  const size_t first = marks.find('+');
  return first == std::string::npos ? 0 : static_cast<int>(first) + 1;
}

// The selected item as the widget shows it, 1-based, 0 for none (the
// first one of a multiple list).
int shown_selection(List& l) {
  GtkTreeIter it;
  if (GTK_IS_COMBO_BOX(l.view)) return gtk_combo_box_get_active(GTK_COMBO_BOX(l.view)) + 1;
  if (l.multiple) {
    l.marks = shown_marks(l);
    return first_marked(l.marks);
  }
  if (!gtk_tree_selection_get_selected(l.selection, nullptr, &it)) return 0;
  GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(l.store), &it);
  const int item = gtk_tree_path_get_indices(p)[0] + 1;
  gtk_tree_path_free(p);
  return item;
}

// Selects the items marked '+' in a multiple list; the others, and those
// that `marks` is too short for, are not selected.
void select_marked(List& l, const char* marks) {
  ++l.quiet;
  gtk_tree_selection_unselect_all(l.selection);
  GtkTreeIter it;
  for (int i = 0; marks && marks[i]; ++i)
    if (marks[i] == '+' && nth(l, i + 1, it)) gtk_tree_selection_select_iter(l.selection, &it);
  l.selected = shown_selection(l);
  --l.quiet;
}

void select(List& l, int item) {
  ++l.quiet;
  GtkTreeIter it;
  const bool ok = nth(l, item, it);
  if (GTK_IS_COMBO_BOX(l.view)) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(l.view), ok ? item - 1 : -1);
  } else if (ok) {
    // The cursor goes with the selection, so that the arrow keys go on
    // from the item selected here.
    GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(l.store), &it);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(l.view), p, nullptr, FALSE);
    gtk_tree_selection_select_iter(l.selection, &it);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(l.view), p, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(p);
  } else {
    gtk_tree_selection_unselect_all(l.selection);
  }
  l.selected = shown_selection(l);
  --l.quiet;
}

// Store changes may move or drop the selection; none of that is the user's.
void insert(List& l, int before, const char* text) {
  ++l.quiet;
  gtk_list_store_insert_with_values(l.store, nullptr, before - 1, 0, text, -1);
  l.selected = shown_selection(l);
  --l.quiet;
}

void remove_from(List& l, int first, int last) {
  ++l.quiet;
  GtkTreeIter it;
  for (int i = last; i >= first; --i)
    if (nth(l, i, it)) gtk_list_store_remove(l.store, &it);
  l.selected = shown_selection(l);
  --l.quiet;
}

// --- User input --------------------------------------------------------------

// The items of a multiple list that the user selected or left.
void on_multiple_selection(tk::Element& e) {
  List& l = list(e);
  const std::string old = l.marks;
  const std::string now = shown_marks(l);
  if (old == now) return;
  l.marks = now;
  l.selected = first_marked(now);
  if (tk::has_callback(e, "multiselect_cb")) {
    std::string change = now;
    for (size_t i = 0; i < change.size(); ++i)
      if (i < old.size() && old[i] == now[i]) change[i] = 'x';
    tk::call(e, "multiselect_cb", {change.c_str()});
  } else {
    for (size_t i = 0; i < now.size(); ++i) {
      if (i < old.size() && old[i] == now[i]) continue;
      const int item = static_cast<int>(i) + 1;
      const std::string text = item_text(l, item);
      tk::call(e, "action", {text.c_str(), item, now[i] == '+' ? 1 : 0});
      if (!tk::alive(&e) || !l.store) return;
    }
  }
  if (tk::alive(&e)) tk::call(e, "valuechanged_cb");
}

void on_selection(gpointer, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  List& l = list(e);
  if (l.quiet) return;
  if (l.multiple) {
    on_multiple_selection(e);
    return;
  }
  const int old = l.selected, now = shown_selection(l);
  if (old == now) return;
  l.selected = now;
  const std::string old_text = item_text(l, old), new_text = item_text(l, now);
  if (old > 0) tk::call(e, "action", {old_text.c_str(), old, 0});
  if (!tk::alive(&e)) return;
  if (now > 0) tk::call(e, "action", {new_text.c_str(), now, 1});
  if (!tk::alive(&e)) return;
  tk::call(e, "valuechanged_cb");
}

// A tree view that takes the focus selects its first row when it has no
// cursor; a list selects nothing until the user or the script does.
void on_grab_focus(GtkWidget*, gpointer data) { list(*static_cast<tk::Element*>(data)).focusing = true; }
void on_grabbed_focus(GtkWidget*, gpointer data) { list(*static_cast<tk::Element*>(data)).focusing = false; }
gboolean may_select(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean selected, gpointer data) {
  return selected || !list(*static_cast<tk::Element*>(data)).focusing;
}

gboolean on_button(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  if (ev->type != GDK_2BUTTON_PRESS || ev->button != 1) return FALSE;
  auto& e = *static_cast<tk::Element*>(data);
  GtkTreePath* p = nullptr;
  if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(w), static_cast<int>(ev->x),
                                     static_cast<int>(ev->y), &p, nullptr, nullptr, nullptr))
    return FALSE;
  const int item = gtk_tree_path_get_indices(p)[0] + 1;
  gtk_tree_path_free(p);
  const std::string text = item_text(list(e), item);
  tk::call(e, "dblclick_cb", {item, text.c_str()});
  return FALSE;
}

// --- Class -------------------------------------------------------------------

void map(tk::Element& e) {
  List& l = list(e);
  l.store = gtk_list_store_new(1, G_TYPE_STRING);
  // The items set before: "1", "2", ... up to the first one missing.
  for (int i = 1;; ++i) {
    const std::string name = std::to_string(i);
    auto it = e.attrs.find(name);
    if (it == e.attrs.end()) break;
    gtk_list_store_insert_with_values(l.store, nullptr, -1, 0, it->second.c_str(), -1);
  }
  for (auto it = e.attrs.begin(); it != e.attrs.end();)
    it = item_number(it->first.c_str()) >= 0 ? e.attrs.erase(it) : std::next(it);

  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  if (dropdown(e)) {
    l.view = e.widget = gtk_combo_box_new_with_model(GTK_TREE_MODEL(l.store));
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(l.view), cell, TRUE);
    gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(l.view), cell, "text", 0);
    g_signal_connect(l.view, "changed", G_CALLBACK(on_selection), &e);
  } else {
    l.view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(l.store));
    GtkTreeView* tv = GTK_TREE_VIEW(l.view);
    gtk_tree_view_set_headers_visible(tv, FALSE);
    gtk_tree_view_set_enable_search(tv, FALSE);
    gtk_tree_view_append_column(tv, gtk_tree_view_column_new_with_attributes("", cell, "text", 0, nullptr));
    l.selection = gtk_tree_view_get_selection(tv);
    l.multiple = tk::is_yes(tk::stored(e, "MULTIPLE"));
    gtk_tree_selection_set_mode(l.selection, l.multiple ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
    g_signal_connect(l.selection, "changed", G_CALLBACK(on_selection), &e);
    g_signal_connect(l.view, "button-press-event", G_CALLBACK(on_button), &e);
    g_signal_connect(l.view, "grab-focus", G_CALLBACK(on_grab_focus), &e);
    g_signal_connect_after(l.view, "grab-focus", G_CALLBACK(on_grabbed_focus), &e);
    gtk_tree_selection_set_select_function(l.selection, may_select, &e, nullptr);
    // A box as tall as its items and as wide as the widest, at least five
    // characters of one item, as the toolkit's natural size.
    e.widget = gtk_scrolled_window_new(nullptr, nullptr);
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(e.widget);
    gtk_scrolled_window_set_policy(sw, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(sw, GTK_SHADOW_IN);
    // GTK 3 lets a scrolled window take the focus itself; then iup.SetFocus
    // would leave the rows without the keys.
    gtk_widget_set_can_focus(e.widget, FALSE);
    gtk_scrolled_window_set_propagate_natural_width(sw, TRUE);
    gtk_scrolled_window_set_propagate_natural_height(sw, TRUE);
    int cw, ch;
    tk::char_size(e, cw, ch);
    gtk_scrolled_window_set_min_content_width(sw, 5 * cw);
    gtk_scrolled_window_set_min_content_height(sw, ch);
    gtk_container_add(GTK_CONTAINER(sw), l.view);
    gtk_widget_show(l.view);
  }
  l.selected = 0;
  l.marks.assign(static_cast<size_t>(count(l)), '-');
}

// The items go back to attributes, so that a detached list keeps them.
void unmap(tk::Element& e) {
  if (!e.state) return;
  List& l = list(e);
  if (!l.store) return;
  const int n = count(l);
  for (int i = 1; i <= n; ++i) e.attrs[std::to_string(i)] = item_text(l, i);
  if (l.multiple)
    e.attrs["VALUE"] = l.marks;
  else if (l.selected)
    e.attrs["VALUE"] = std::to_string(l.selected);
  g_signal_handlers_disconnect_by_data(l.view, &e);
  if (l.selection) {
    g_signal_handlers_disconnect_by_data(l.selection, &e);
    gtk_tree_selection_set_select_function(l.selection, nullptr, nullptr, nullptr);
  }
  g_object_unref(l.store);
  l.store = nullptr;
  l.view = nullptr;
  l.selection = nullptr;
}

// "n": replaces item n, appends at count+1, and null removes n and all after.
bool set_item(tk::Element& e, const char* name, const char* v) {
  const int item = item_number(name);
  if (item < 0) return true;  // not an item: kept as any other attribute
  if (!e.is_mapped) return item >= 1;
  List& l = list(e);
  const int n = count(l);
  if (item < 1 || item > n + 1) return false;
  if (!v) {
    remove_from(l, item, n);
  } else if (item == n + 1) {
    insert(l, item, v);
  } else {
    GtkTreeIter it;
    nth(l, item, it);
    gtk_list_store_set(l.store, &it, 0, v, -1);
  }
  return false;
}

const char* get_item(tk::Element& e, const char* name) {
  const int item = item_number(name);
  if (item < 0 || !e.is_mapped) return nullptr;
  List& l = list(e);
  if (item < 1 || item > count(l)) return nullptr;
  return tk::ret(item_text(l, item));
}

// INSERTITEMn, APPENDITEM and REMOVEITEM act on a mapped list only.
bool set_insertitem(tk::Element& e, const char* name, const char* v) {
  if (std::strncmp(name, "INSERTITEM", 10) != 0) return set_item(e, name, v);
  const int item = item_number(name + 10);
  if (!e.is_mapped || !v || item < 0) return false;
  List& l = list(e);
  if (item >= 1 && item <= count(l) + 1) insert(l, item, v);
  return false;
}

bool set_appenditem(tk::Element& e, const char* v) {
  if (e.is_mapped && v) insert(list(e), count(list(e)) + 1, v);
  return false;
}

bool set_removeitem(tk::Element& e, const char* v) {
  if (!e.is_mapped) return false;
  List& l = list(e);
  if (!v || std::strcmp(v, "ALL") == 0) {
    remove_from(l, 1, count(l));
    return false;
  }
  const int item = item_number(v);
  if (item >= 1) remove_from(l, item, item);
  return false;
}

const char* get_count(tk::Element& e) {
  if (e.is_mapped) return tk::ret_printf("%d", count(list(e)));
  int n = 0;
  while (tk::stored(e, std::to_string(n + 1).c_str())) ++n;
  return tk::ret_printf("%d", n);
}

bool set_value(tk::Element& e, const char* v) {
  List& l = list(e);
  if (l.multiple) {
    select_marked(l, v);
    return false;
  }
  const int item = item_number(v);
  select(l, item > 0 ? item : 0);
  return false;
}

const char* get_value(tk::Element& e) {
  List& l = list(e);
  if (l.multiple) return tk::ret(l.marks);
  return tk::ret_printf("%d", l.selected);
}

const tk::AttrDef attributes[] = {
    // DROPDOWN and MULTIPLE count when the list maps.
    {"DROPDOWN", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"MULTIPLE", "NO", tk::set_creation_only, nullptr, tk::ATTR_NOT_MAPPED},
    {"VALUE", nullptr, set_value, get_value, tk::ATTR_DEFAULT},
    {"COUNT", nullptr, nullptr, get_count, tk::ATTR_READONLY | tk::ATTR_NOT_MAPPED},
    {"APPENDITEM", nullptr, set_appenditem, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
    {"REMOVEITEM", nullptr, set_removeitem, nullptr, tk::ATTR_WRITEONLY | tk::ATTR_NOT_MAPPED},
};
const char* const callbacks[] = {"action", "dblclick_cb", "valuechanged_cb", "multiselect_cb"};

const tk::ClassDef list_class{
    .name = "list",
    .children = tk::Children::NONE,
    .map = map,
    .unmap = unmap,
    .attributes = attributes,
    .callbacks = callbacks,
    .set_numbered = set_insertitem,
    .get_numbered = get_item,
};

}  // namespace

extern const tk::Module list_module{&list_class, nullptr};
