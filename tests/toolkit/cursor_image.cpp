// Prints the cursor that the X server shows for the pointer now, as its
// size, hot spot and a checksum of its pixels, so that a test can tell
// cursors apart.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  XFixesCursorImage* img = XFixesGetCursorImage(d);
  if (!img) return 1;
  unsigned long sum = 0;
  for (int i = 0; i < img->width * img->height; ++i) sum = sum * 31 + img->pixels[i];
  std::printf("%dx%d+%d+%d:%lx\n", img->width, img->height, img->xhot, img->yhot, sum);
  XFree(img);
  XCloseDisplay(d);
  return 0;
}
