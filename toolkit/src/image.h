// Images (iup.image, iup.imagergb, iup.imagergba) as controls show them.
// An attribute such as IMAGE, IMINACTIVE, ICON or a tree node's image names
// an image element: by the name iup.SetHandle gave it, or by the one the
// binding gives an element that a script sets as the value itself.
#pragma once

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

}  // namespace tk
