// Captures what the X server shows: the root window's pixels, as a binary PPM file (P6).
// The engine's own snapshot paints the page afresh and would hide a region it failed to
// repaint; the screen itself does not. Usage: wk-x11-grab FILE
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <vector>

namespace {

// The 0..255 value of a pixel's channel under `mask` (8 bits or more per channel).
unsigned Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1UL) != 0) ++bits;
  const unsigned long value = (pixel & mask) >> shift;
  return bits >= 8 ? static_cast<unsigned>(value >> (bits - 8))
                   : static_cast<unsigned>(value * 255 / ((1UL << bits) - 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  XImage* image =
      XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "cannot read the screen\n");
    XCloseDisplay(display);
    return 1;
  }
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<size_t>(image->width) * image->height * 3);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rgb.push_back(static_cast<unsigned char>(Channel(pixel, image->red_mask)));
      rgb.push_back(static_cast<unsigned char>(Channel(pixel, image->green_mask)));
      rgb.push_back(static_cast<unsigned char>(Channel(pixel, image->blue_mask)));
    }
  }
  const int width = image->width;
  const int height = image->height;
  XDestroyImage(image);
  XCloseDisplay(display);

  FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
