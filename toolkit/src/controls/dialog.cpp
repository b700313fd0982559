// dialog: a top-level window with one child, laid out in its client area.
#include "callback.h"
#include "element.h"

namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& e = *static_cast<tk::Element*>(data);
  // The window manager's close: close_cb may refuse it (IGNORE); otherwise
  // the dialog is hidden. The window itself is never destroyed here.
  const int r = tk::call(e, "close_cb");
  if (tk::alive(&e) && r != tk::IGNORE) tk::hide(e);
  return TRUE;
}

void map(tk::Element& e) {
  e.widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  e.client = tk::new_client(e);
  gtk_container_add(GTK_CONTAINER(e.widget), e.client);
  gtk_widget_show(e.client);
  if (e.user_w || e.user_h)
    gtk_window_set_default_size(GTK_WINDOW(e.widget), e.user_w ? e.user_w : -1,
                                e.user_h ? e.user_h : -1);
  g_signal_connect(e.widget, "delete-event", G_CALLBACK(on_delete), &e);
}

bool set_title(tk::Element& e, const char* v) {
  gtk_window_set_title(GTK_WINDOW(e.widget), v ? v : "");
  return true;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
};
const char* const callbacks[] = {"close_cb"};

const tk::ClassDef dialog_class{
    .name = "dialog",
    .children = tk::Children::ONE,
    .map = map,
    .attributes = attributes,
    .callbacks = callbacks,
    .is_dialog = true,
};

}  // namespace

extern const tk::Module dialog_module{&dialog_class, nullptr};
