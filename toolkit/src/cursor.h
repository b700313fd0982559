// The CURSOR attribute of dialogs and canvases.
#pragma once

#include "element.h"

namespace tk {

// Shows over w's window the cursor that a CURSOR value names: one of the
// toolkit's names (ARROW, BUSY, CROSS, HAND, TEXT, NONE, ...), else a GDK
// cursor name; null or an unknown name leaves the window's parent's cursor.
// A window that does not exist yet gets it when w is realized. The X server
// has it before this returns, so that it shows even while the script keeps
// the loop from running (a long native call under CURSOR=BUSY).
void set_cursor(GtkWidget* w, const char* value);

// The set handler of CURSOR for elements whose widget's window shows it.
bool set_cursor_attr(Element& e, const char* value);

}  // namespace tk
