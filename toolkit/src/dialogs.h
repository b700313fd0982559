// What the dialog, the menus and the predefined dialogs (message boxes, the
// file dialog) share.
#pragma once

#include "element.h"

#include <span>
#include <string>
#include <vector>

struct lua_State;

namespace tk {

// What the dialog class keeps of an element (controls/dialog.cpp). A class
// made on the dialog class (the progress dialog) derives its own state
// from it, and makes that state before the dialog's code runs.
struct DialogState : State {
  int width = -1, height = -1;  // of the client, as resize_cb last had it
  guint resize_idle = 0;
  ~DialogState() override {
    if (resize_idle) g_source_remove(resize_idle);
  }
};

// The window of the mapped dialog named `name` (a PARENTDIALOG), or null.
GtkWindow* parent_window(const char* name);

// A title with the toolkit's mnemonics ("&File", "&&" for "&") in GTK's
// form ("_File", "__" for "_").
std::string gtk_mnemonic(const char* title);

// Places a predefined dialog's window for popup(x, y): explicit positions
// and MOUSEPOS as asked, anything else centred on the parent or the screen.
void place_predefined(GtkWindow* w, int x, int y);

// Runs a predefined GTK dialog, modal, placed for popup(x, y), in a loop of
// the toolkit until it is answered. With a Help button when `e` (the
// dialog's element, or null) has help_cb or SHOWHELP=YES, whose presses
// call help_cb and leave the dialog open. Returns GTK's response
// (GTK_RESPONSE_CANCEL when the loop was ended otherwise).
int run_predefined(Element* e, GtkDialog* dlg, int x, int y);

// Runs a modal message box with one button per label (GTK mnemonic form);
// returns the 1-based number of the button pressed. Closing the box (Esc,
// the window manager) counts as the last button. `detail`, when given, is
// shown below the text.
int run_message(GtkWindow* parent, const char* title, const char* text, const char* detail,
                GtkMessageType type, std::span<const std::string> buttons, int default_button,
                int x, int y);

// The indices that the param callback of a parameter dialog receives for
// what is not a change of a parameter.
enum : int {
  GETPARAM_BUTTON1 = -1,
  GETPARAM_INIT = -2,
  GETPARAM_BUTTON2 = -3,
  GETPARAM_BUTTON3 = -4,
  GETPARAM_CLOSE = -5,
  GETPARAM_MAP = -6,
};

// One line of a parameter dialog: a line of iup.GetParam's format, or a
// field of iup.Scanf or iup.GetText.
struct ParamLine {
  char type = 's';    // the format's letter ('b', 'i', 'r', 's', 'l', 't', ...)
  std::string title;  // the label's text
  int indent = 0;     // the tabs in front of the title
  std::string extra;  // after the letter: what "[...]" holds, a mask, or "|item|item|"
  std::string tip;
  std::string value;  // the value as text: the first one, and after OK the one entered
  Element* handle = nullptr;  // 'h': the script's element, shown below the parameters
  int max_chars = 0;          // longest text; 0 for the type's default
  int columns = 0;            // characters the text box shows; 0 for the type's width
};

// True for the lines that are parameters (that take and give a value).
bool is_parameter(char type);

// Shows the parameter dialog of `lines` with popup and waits for it. The
// script's param callback is the function at stack index `action` of L
// (0: none). True when the user confirmed (button 1): the lines' values
// are then the ones entered; false when the dialog was cancelled or closed.
bool run_param_dialog(lua_State* L, const char* title, int action, std::vector<ParamLine>& lines);

}  // namespace tk
