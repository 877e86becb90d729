// Small PNG files written in memory, for the tests of the logo and of the printed receipts.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wk::test {

using Pixel = std::function<std::array<uint8_t, 4>(uint32_t x, uint32_t y)>;

inline std::array<uint8_t, 4> Grey(uint8_t v) { return {v, v, v, 255}; }

// A PNG (RGBA) whose pixels come from `pixel`.
inline std::string PngBytes(uint32_t width, uint32_t height, const Pixel& pixel) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      auto p = pixel(x, y);
      rgba.insert(rgba.end(), p.begin(), p.end());
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

}  // namespace wk::test
