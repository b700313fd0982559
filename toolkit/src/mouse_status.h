// The status text that mouse callbacks (click_cb, button_cb) receive, and
// the iup.isshift, iup.isbutton1, ... functions that read it.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace tk {

// Shift, Ctrl, buttons 1-3, double click, Alt, Sys and buttons 4-5 at the
// moment of a button event, the pressed button included.
std::string button_status(const GdkEventButton* ev);

}  // namespace tk
