// The kinds of canvas (drivers.h): what each draws on.
#include "cd/drivers.h"

#include "canvas_pixels.h"

namespace cd {

namespace {

// A cairo context on a surface that may be replaced (a canvas resized).
struct OwnContext {
  cairo_t* cr = nullptr;
  cairo_surface_t* surface = nullptr;

  ~OwnContext() { reset(); }
  cairo_t* on(cairo_surface_t* s) {
    if (s != surface) {
      reset();
      // The context holds the surface, so its address is not reused while
      // it is kept here.
      cr = cairo_create(s);
      surface = s;
    }
    return cr;
  }
  void reset() {
    if (cr) cairo_destroy(cr);
    cr = nullptr;
    surface = nullptr;
  }
};

class IupCanvas : public Canvas {
 public:
  explicit IupCanvas(std::weak_ptr<tk::CanvasPixels> p) : pixels_(std::move(p)) {}
  bool target(cairo_t*& cr, int& width, int& height) override {
    const std::shared_ptr<tk::CanvasPixels> p = killed ? nullptr : pixels_.lock();
    if (!p || !p->surface) {
      context_.reset();
      return false;
    }
    cr = context_.on(p->surface);
    width = p->width;
    height = p->height;
    return true;
  }
  void drawn() override {
    if (const std::shared_ptr<tk::CanvasPixels> p = pixels_.lock()) tk::show_pixels(*p);
  }
  void flush() override { drawn(); }
  void kill() override {
    context_.reset();
    Canvas::kill();
  }

 private:
  std::weak_ptr<tk::CanvasPixels> pixels_;
  OwnContext context_;
};

class DoubleBuffer : public Canvas {
 public:
  explicit DoubleBuffer(std::shared_ptr<Canvas> front) : front_(std::move(front)) { DoubleBuffer::activate(); }
  ~DoubleBuffer() override { free_image(); }
  bool target(cairo_t*& cr, int& width, int& height) override {
    if (killed || !image_) return false;
    cr = context_.on(image_);
    width = width_;
    height = height_;
    return true;
  }
  int activate() override {
    cairo_t* fcr;
    int fw, fh;
    if (killed || front_->killed || !front_->target(fcr, fw, fh)) return ERROR;
    if (!image_ || fw != width_ || fh != height_) {
      free_image();
      image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, fw, fh);
      if (cairo_surface_status(image_) != CAIRO_STATUS_SUCCESS) {
        free_image();
        return ERROR;
      }
      width_ = fw;
      height_ = fh;
      clear(*this);
    }
    return OK;
  }
  void flush() override {
    cairo_t* fcr;
    int fw, fh;
    if (!image_ || front_->killed || !front_->target(fcr, fw, fh)) return;
    cairo_save(fcr);
    cairo_set_source_surface(fcr, image_, 0, fh - height_);
    cairo_paint(fcr);
    cairo_restore(fcr);
    front_->drawn();
  }
  void kill() override {
    free_image();
    Canvas::kill();
  }

 private:
  void free_image() {
    context_.reset();
    if (image_) cairo_surface_destroy(image_);
    image_ = nullptr;
  }
  std::shared_ptr<Canvas> front_;
  cairo_surface_t* image_ = nullptr;
  int width_ = 0, height_ = 0;
  OwnContext context_;
};

class ContextCanvas : public Canvas {
 public:
  ContextCanvas(cairo_t* cr, int w, int h) : cr_(cr), width_(w), height_(h) {}
  bool target(cairo_t*& cr, int& width, int& height) override {
    if (killed || !cr_) return false;
    cr = cr_;
    width = width_;
    height = height_;
    return true;
  }
  void end() { cr_ = nullptr; }

 private:
  cairo_t* cr_;
  int width_, height_;
};

}  // namespace

std::shared_ptr<Canvas> iup_canvas(tk::Element& e) {
  std::shared_ptr<tk::CanvasPixels> p = tk::canvas_pixels(e);
  if (!p) return nullptr;
  return std::make_shared<IupCanvas>(p);
}

std::shared_ptr<Canvas> double_buffer(std::shared_ptr<Canvas> front) {
  return std::make_shared<DoubleBuffer>(std::move(front));
}

std::shared_ptr<Canvas> context_canvas(cairo_t* cr, int width, int height) {
  return std::make_shared<ContextCanvas>(cr, width, height);
}

void end_context(Canvas& c) { static_cast<ContextCanvas&>(c).end(); }

}  // namespace cd
