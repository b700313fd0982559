// What an iup.canvas (controls/canvas.cpp) gives the drawing library's
// canvases made on it (cd/): an image as large as its drawing area, kept
// from one redraw to the next. Drawing goes into the image; the canvas
// shows it when GTK redraws the area (after the action callback has drawn
// into it), and drawing done outside the action callback is shown when the
// loop next runs.
#pragma once

#include "element.h"

#include <memory>

namespace tk {

struct CanvasPixels : std::enable_shared_from_this<CanvasPixels> {
  cairo_surface_t* surface = nullptr;  // null while the area has no size
  int width = 0, height = 0;
  GtkWidget* area = nullptr;  // the drawing area that shows the image
  bool in_action = false;     // the action callback is drawing
  bool show_pending = false;  // a show is scheduled for the next loop step

  CanvasPixels() = default;
  CanvasPixels(const CanvasPixels&) = delete;
  CanvasPixels& operator=(const CanvasPixels&) = delete;
  ~CanvasPixels();
};

// The pixels of e when it is a mapped iup.canvas, else null. They belong to
// the canvas: a holder of a weak reference sees them expire when the canvas
// unmaps or is destroyed.
std::shared_ptr<CanvasPixels> canvas_pixels(Element& e);

// Called after drawing into p: outside the action callback the image is
// shown on the screen at the next step of the loop.
void show_pixels(CanvasPixels& p);

}  // namespace tk
