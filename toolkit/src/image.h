// Images (iup.image, iup.imagergb, iup.imagergba) as controls show them.
// An attribute such as IMAGE, IMINACTIVE, ICON or a tree node's image names
// an image element: by the name iup.SetHandle gave it, or by the one the
// binding gives an element that a script sets as the value itself.
#pragma once

#include "element.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace tk {

// The pixbuf of the image that an attribute value names; null when the
// value is null or names no image. The image element owns it: it stays
// valid while the image lives and its pixels and colours are unchanged
// (widgets that show it take their own reference).
GdkPixbuf* image_pixbuf(const char* value);

// The same image greyed out, as an inactive control shows it when it has
// no IMINACTIVE image of its own; owned as above.
GdkPixbuf* image_pixbuf_inactive(const char* value);

// What a control with IMAGE, IMINACTIVE and IMPRESS shows: IMINACTIVE (or
// IMAGE greyed out) when inactive, IMPRESS (when set) when pressed, IMAGE
// otherwise; null when IMAGE names no image.
GdkPixbuf* state_pixbuf(Element& e, bool inactive, bool pressed);

// A GtkImage that shows its pixbuf as given in every state (GTK would dim
// it itself when inactive; IMINACTIVE is the toolkit's way).
GtkWidget* new_image_widget();

// Set handler of IMAGE, IMINACTIVE or IMPRESS (Name) for a control whose
// Show puts up the image for its state: the value is kept at once, so that
// state_pixbuf sees it.
inline constexpr char IMAGE[] = "IMAGE", IMINACTIVE[] = "IMINACTIVE", IMPRESS[] = "IMPRESS";
template <const char* Name, void (*Show)(Element&)>
bool set_image_attribute(Element& e, const char* v) {
  keep(e, Name, v);
  Show(e);
  return true;
}

}  // namespace tk
