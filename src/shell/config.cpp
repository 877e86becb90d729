/*
 * Draws the window icon at compile time from a few coordinate rules and hands it out, together
 * with the caller's assets, as the shell's context. Asset lookup is a linear search by exact path
 * that returns a pointer into the caller's array, or null.
 */
#include "shell/config.h"

#include <algorithm>

namespace wk::shell {
namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kNavy{0x0b, 0x12, 0x20, 0xff};
constexpr Rgba kAccent{0x25, 0x63, 0xeb, 0xff};
constexpr Rgba kLight{0xf8, 0xfa, 0xfc, 0xff};

// The logo mark: a navy tile with rounded corners holding four small squares,
// accent on one diagonal, light on the other.
constexpr Rgba IconPixel(int x, int y) {
  constexpr int kLast = kIconSize - 1;
  const int cx = std::min(x, kLast - x);  // distance from the nearest side
  const int cy = std::min(y, kLast - y);
  // Clears three pixels per corner: (0,0), (1,0) and (0,1) have sums below 2, while (1,1) reaches
  // 2 and stays navy.
  if (cx + cy < 2) return kClear;  // cut corners
  // These bounds are fixed pixel positions and do not scale with kIconSize.
  const bool in_left = x >= 3 && x <= 6, in_right = x >= 9 && x <= 12;
  const bool in_top = y >= 3 && y <= 6, in_bottom = y >= 9 && y <= 12;
  if ((in_left && in_top) || (in_right && in_bottom)) return kAccent;
  if ((in_right && in_top) || (in_left && in_bottom)) return kLight;
  return kNavy;
}

constexpr IconPixels DrawIcon() {
  IconPixels out{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const Rgba p = IconPixel(x, y);
      // Rows run top to bottom with four bytes per pixel, in the order red, green, blue, alpha.
      const size_t at = static_cast<size_t>((y * kIconSize + x) * 4);
      out[at] = p.r;
      out[at + 1] = p.g;
      out[at + 2] = p.b;
      out[at + 3] = p.a;
    }
  }
  return out;
}

constexpr IconPixels kWindowIcon = DrawIcon();

}  // namespace

const Asset* FindAsset(std::span<const Asset> assets, std::string_view path) {
  for (const Asset& a : assets)
    if (a.path == path) return &a;
  return nullptr;
}

const IconPixels& WindowIcon() { return kWindowIcon; }

ShellContext GeneratedContext(std::span<const Asset> assets) {
  ShellContext context;
  context.assets = assets;
  context.icon = &kWindowIcon;
  return context;
}

}  // namespace wk::shell
