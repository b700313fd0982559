// frame: a native container that draws a border, with an optional title,
// around its one child. The child is laid out in the frame's own client.
#include "element.h"

namespace {

void map(tk::Element& e) {
  e.widget = gtk_frame_new(nullptr);
  e.client = tk::new_client(e);
  gtk_container_add(GTK_CONTAINER(e.widget), e.client);
  gtk_widget_show(e.client);
}

bool set_title(tk::Element& e, const char* v) {
  gtk_frame_set_label(GTK_FRAME(e.widget), v);
  // A new title label takes the frame's colours and font too.
  tk::apply_common_style(e);
  tk::relayout(e);
  return true;
}

const tk::AttrDef attributes[] = {
    {"TITLE", nullptr, set_title, nullptr, tk::ATTR_DEFAULT},
};

const tk::ClassDef frame_class{
    .name = "frame",
    .children = tk::Children::ONE,
    .map = map,
    .attributes = attributes,
};

}  // namespace

extern const tk::Module frame_module{&frame_class, nullptr};
