// The receipt logo: a PNG or JPEG turned once into printer raster bytes and kept in the
// settings store.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/sql.h"

namespace wk::logo {

// The stored raster's size in dots.
struct LogoSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// An image fitted into the printable area, one grey (luma) byte per pixel.
struct GreyImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> luma;  // row after row from the top
};

// The largest logo in dots.
inline constexpr uint32_t kMaxWidth = 384;
inline constexpr uint32_t kMaxHeight = 240;

// Reads the image file, fits it, and stores its raster; the raster's size.
Result<LogoSize> StoreLogo(sql::Db& db, const std::string& path);
// The stored raster bytes; none when no usable logo is stored.
std::optional<std::string> LoadLogo(sql::Db& db);
// Deletes the stored logo; deleting none is no failure.
Status RemoveLogo(sql::Db& db);

// Decodes a PNG or JPEG (recognised by content), scales it down into 384 × 240 with a
// Lanczos-3 filter and converts it to grey.
Result<GreyImage> DecodeToGrey(std::string_view file_bytes);
// The width and height the image gets: fitted into 384 × 240 keeping its aspect ratio,
// never enlarged, each at least 1.
LogoSize FittedSize(uint32_t width, uint32_t height);
// The ESC/POS raster command of the image, centred: grey 159 and darker prints.
std::string BuildRaster(const GreyImage& image);

// Standard Base64 with padding and no line breaks.
std::string EncodeBase64(std::string_view bytes);
// Strict Base64: every "=" is dropped, any other character outside the alphabet (white
// space included) makes the text unusable.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace wk::logo
