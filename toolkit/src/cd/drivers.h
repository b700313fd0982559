// The kinds of canvas that the drawing library's Lua module creates: on an
// iup.canvas, a double buffer in front of another canvas, and one over a
// control's own cairo context for the length of a draw callback.
#pragma once

#include "cd/cd.h"
#include "element.h"

#include <memory>

namespace cd {

// A canvas that draws into the pixels of the iup.canvas e (canvas_pixels.h)
// and shows what it drew; null when e is not a mapped iup.canvas. Once e
// unmaps or is destroyed it draws nowhere.
std::shared_ptr<Canvas> iup_canvas(tk::Element& e);

// A double buffer: it draws into an image of its front canvas's size
// (taken again by Activate) that Flush copies onto the front canvas,
// bottom-left corners together.
std::shared_ptr<Canvas> double_buffer(std::shared_ptr<Canvas> front);

// A canvas over cr, whose surface is width by height pixels, until
// end_context.
std::shared_ptr<Canvas> context_canvas(cairo_t* cr, int width, int height);
void end_context(Canvas& c);

}  // namespace cd
