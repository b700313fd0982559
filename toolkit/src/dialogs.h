// What the dialog, the menus and the predefined dialogs (message boxes, the
// file dialog) share.
#pragma once

#include "element.h"

#include <span>
#include <string>

namespace tk {

// The window of the mapped dialog named `name` (a PARENTDIALOG), or null.
GtkWindow* parent_window(const char* name);

// A title with the toolkit's mnemonics ("&File", "&&" for "&") in GTK's
// form ("_File", "__" for "_").
std::string gtk_mnemonic(const char* title);

// Places a predefined dialog's window for popup(x, y): explicit positions
// and MOUSEPOS as asked, anything else centred on the parent or the screen.
void place_predefined(GtkWindow* w, int x, int y);

// Runs a modal message box with one button per label (GTK mnemonic form);
// returns the 1-based number of the button pressed. Closing the box (Esc,
// the window manager) counts as the last button. `detail`, when given, is
// shown below the text.
int run_message(GtkWindow* parent, const char* title, const char* text, const char* detail,
                GtkMessageType type, std::span<const std::string> buttons, int default_button,
                int x, int y);

}  // namespace tk
