// The canvas that a control's draw callback receives (the matrix's and
// the cells' draw_cb): a canvas of the drawing library over the cairo
// context that the control draws with, for one redraw of the control.
// Until the script loads the library's Lua module ("cdlua") it is a value
// without methods, as with the real libraries when no binding is opened.
#pragma once

#include "callback.h"

#include <cairo.h>

#include <memory>

namespace cd {

class Canvas;

class CallbackCanvas {
 public:
  // cr draws on the control's area of width by height pixels.
  CallbackCanvas(cairo_t* cr, int width, int height);
  // Afterwards the script's canvas value draws nowhere.
  ~CallbackCanvas();
  CallbackCanvas(const CallbackCanvas&) = delete;
  CallbackCanvas& operator=(const CallbackCanvas&) = delete;

  // The canvas as a callback argument; every call of one redraw gets the
  // same canvas, whose attributes carry over from one call to the next.
  tk::Arg arg() { return tk::Arg::pushed(push, this); }
  // The library's y of the area's pixel row `row` (y grows upward), and
  // the other way round.
  int flip(int row) const { return height_ - 1 - row; }
  cairo_t* context() const { return cr_; }

 private:
  static void push(lua_State* L, void* self);

  cairo_t* cr_;
  int width_, height_;
  std::shared_ptr<Canvas> canvas_;
  lua_State* L_ = nullptr;
  int ref_ = -2;  // LUA_NOREF
};

}  // namespace cd
