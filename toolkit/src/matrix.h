// What a control built on the matrix (the matrixlist) may change of it.
// Such a control's class lists its own attributes and callbacks and then
// the matrix's; its map maps a matrix on the element and gives it hooks,
// through which the matrix's callbacks, clicks and cell colours pass.
#pragma once

#include "callback.h"
#include "element.h"

#include <initializer_list>
#include <memory>

namespace tk {

struct MatrixHooks {
  // Called in place of the script's matrix callback `name` (click_cb,
  // draw_cb, edition_cb, enteritem_cb, ...) with its arguments; answers
  // as the script would.
  int (*call)(Element& e, const char* name, std::initializer_list<Arg> args);
  // Whether the matrix is to act as if the script had callback `name`.
  bool (*has)(Element& e, const char* name);
  // A button pressed or released over cell l:c (-1 outside the cells),
  // before the matrix handles it; true when the hook took it.
  bool (*button)(Element& e, const GdkEventButton* ev, int l, int c);
  // May change the colours that cell l:c is drawn with.
  void (*colors)(Element& e, int l, int c, GdkRGBA& bg, GdkRGBA& fg);
};

const ClassDef& matrix_class_def();
// Gives the mapped matrix e its hooks, and data of the hooking control
// that lives as long as the matrix's own.
void set_matrix_hooks(Element& e, const MatrixHooks* hooks, std::unique_ptr<State> data);
State* matrix_hook_data(Element& e);
// Scrolls so that cell l:c is in view.
void matrix_show_cell(Element& e, int l, int c);

}  // namespace tk
