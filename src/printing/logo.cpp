#include "printing/logo.h"

#include <jpeglib.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <numbers>

#include "platform/files.h"
#include "printing/escpos.h"
#include "store/settings.h"

namespace wk::logo {
namespace {

// Settings key of the stored raster.

constexpr size_t kMaxFileBytes = 5'000'000;
// A small file can declare a huge image; this many pixels are refused before decoding.
constexpr uint64_t kMaxPixels = 25'000'000;
// Grey values up to this one print as a dot.
constexpr uint8_t kDarkest = 159;

constexpr char kUnreadable[] = "Kein lesbares Bild — bitte PNG oder JPEG wählen.";

// Decoded pixels, three bytes (R, G, B) each.
struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
};

bool Declarable(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxPixels;
}

// libpng, like libjpeg below, reports fatal errors through a callback that must not
// return: it jumps back.
struct PngJob {
  std::string_view bytes;
  size_t read = 0;
  std::vector<uint8_t> rgb;
  std::vector<png_bytep> rows;
};

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (n > job->bytes.size() - job->read) png_error(png, "truncated");
  std::copy_n(job->bytes.data() + job->read, n, out);
  job->read += n;
}

// Fills job->rgb with the stored samples as 8-bit RGB: palettes and small grey depths
// expanded, 16-bit samples scaled to 8 bits, alpha dropped. Gamma, sRGB and ICC marks are
// ignored, so a 16-bit file reads like its 8-bit twin. False when the data is no readable
// PNG or declares too many pixels. No object with a destructor lives in this frame.
bool RunPng(PngJob* job, uint32_t* width, uint32_t* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, PngFail, PngQuiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, job, PngRead);
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info);
  const uint32_t h = png_get_image_height(png, info);
  if (!Declarable(w, h)) png_error(png, "too large");
  const int type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  png_set_scale_16(png);
  png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 3) png_error(png, "layout");
  job->rgb.resize(static_cast<size_t>(w) * h * 3);
  job->rows.resize(h);
  for (size_t y = 0; y < h; ++y) job->rows[y] = job->rgb.data() + y * w * 3;
  png_read_image(png, job->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *width = w;
  *height = h;
  return true;
}

std::optional<RgbImage> DecodePng(std::string_view bytes) {
  auto job = std::make_unique<PngJob>();
  job->bytes = bytes;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!RunPng(job.get(), &width, &height)) return std::nullopt;
  return RgbImage{width, height, std::move(job->rgb)};
}

// libjpeg reports fatal errors through a callback that must not return: it jumps back.
struct JpegJob {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  std::jmp_buf back;
  std::vector<uint8_t> rgb;
};

void JpegFail(j_common_ptr info) {
  std::longjmp(static_cast<JpegJob*>(info->client_data)->back, 1);
}
void JpegQuiet(j_common_ptr) {}

// CMYK samples to RGB in place: R = (255 - C)(255 - K) / 255, likewise G from M and B
// from Y. Files with Adobe's marker store the four values inverted.
void CmykToRgb(std::vector<uint8_t>& pixels, bool inverted) {
  size_t out = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    auto ink_free = [&](size_t k) { return inverted ? pixels[i + k] : 255u - pixels[i + k]; };
    const unsigned white = ink_free(3);
    for (size_t c = 0; c < 3; ++c)
      pixels[out++] = static_cast<uint8_t>((ink_free(c) * white + 127u) / 255u);
  }
  pixels.resize(out);
}

// Fills job->rgb; false when the data is no readable JPEG or declares too many pixels.
// No object with a destructor lives in this frame, so the jump skips nothing.
bool RunJpeg(JpegJob* job, std::string_view bytes, uint32_t* width, uint32_t* height) {
  job->info.err = jpeg_std_error(&job->err);
  job->err.error_exit = JpegFail;
  job->err.output_message = JpegQuiet;
  job->info.client_data = job;
  if (setjmp(job->back)) {
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  jpeg_create_decompress(&job->info);
  jpeg_mem_src(&job->info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&job->info, TRUE);
  if (!Declarable(job->info.image_width, job->info.image_height)) {
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  // libjpeg turns no CMYK into RGB: those are read as CMYK and converted below.
  const bool cmyk =
      job->info.jpeg_color_space == JCS_CMYK || job->info.jpeg_color_space == JCS_YCCK;
  job->info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&job->info);
  const size_t stride = static_cast<size_t>(job->info.output_width) * (cmyk ? 4 : 3);
  job->rgb.resize(stride * job->info.output_height);
  while (job->info.output_scanline < job->info.output_height) {
    JSAMPROW row = job->rgb.data() + stride * job->info.output_scanline;
    jpeg_read_scanlines(&job->info, &row, 1);
  }
  *width = job->info.output_width;
  *height = job->info.output_height;
  if (cmyk) CmykToRgb(job->rgb, job->info.saw_Adobe_marker);
  jpeg_finish_decompress(&job->info);
  jpeg_destroy_decompress(&job->info);
  return true;
}

std::optional<RgbImage> DecodeJpeg(std::string_view bytes) {
  auto job = std::make_unique<JpegJob>();
  uint32_t width = 0;
  uint32_t height = 0;
  if (!RunJpeg(job.get(), bytes, &width, &height)) return std::nullopt;
  return RgbImage{width, height, std::move(job->rgb)};
}

bool IsPng(std::string_view b) { return b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1A\n"; }
bool IsJpeg(std::string_view b) { return b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF"; }

// ---- scaling ----

double Lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (x <= -3.0 || x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The source pixels and weights of each target pixel along one axis.
struct Taps {
  size_t first = 0;
  std::vector<double> weights;
};

std::vector<Taps> AxisTaps(size_t src, size_t dst) {
  const double ratio = static_cast<double>(src) / static_cast<double>(dst);
  const double scale = std::max(ratio, 1.0);  // widen the filter when shrinking
  const double support = 3.0 * scale;
  std::vector<Taps> out(dst);
  for (size_t i = 0; i < dst; ++i) {
    const double center = (static_cast<double>(i) + 0.5) * ratio;
    const auto left = static_cast<size_t>(std::max(0.0, std::floor(center - support)));
    const auto right = std::min(src, static_cast<size_t>(std::ceil(center + support)));
    double sum = 0;
    for (size_t j = left; j < right; ++j) {
      const double w = Lanczos3((static_cast<double>(j) + 0.5 - center) / scale);
      out[i].weights.push_back(w);
      sum += w;
    }
    out[i].first = left;
    if (sum != 0)
      for (double& w : out[i].weights) w /= sum;
  }
  return out;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Separable Lanczos-3: rows first, then columns.
RgbImage Resize(const RgbImage& in, uint32_t width, uint32_t height) {
  const auto col_taps = AxisTaps(in.width, width);
  std::vector<double> rows(static_cast<size_t>(width) * in.height * 3);
  for (size_t y = 0; y < in.height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const Taps& t = col_taps[x];
      for (size_t c = 0; c < 3; ++c) {
        double v = 0;
        for (size_t k = 0; k < t.weights.size(); ++k)
          v += t.weights[k] * in.rgb[(y * in.width + t.first + k) * 3 + c];
        rows[(y * width + x) * 3 + c] = v;
      }
    }
  }
  const auto row_taps = AxisTaps(in.height, height);
  RgbImage out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (size_t y = 0; y < height; ++y) {
    const Taps& t = row_taps[y];
    for (size_t x = 0; x < width; ++x) {
      for (size_t c = 0; c < 3; ++c) {
        double v = 0;
        for (size_t k = 0; k < t.weights.size(); ++k)
          v += t.weights[k] * rows[((t.first + k) * width + x) * 3 + c];
        out.rgb[(y * width + x) * 3 + c] = ToByte(v);
      }
    }
  }
  return out;
}

// Rec. 709 luma; a grey pixel (r = g = b) keeps its value.
uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((2126u * r + 7152u * g + 722u * b + 5000u) / 10000u);
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

LogoSize FittedSize(uint32_t width, uint32_t height) {
  if (width <= kMaxWidth && height <= kMaxHeight) return {width, height};
  const double factor =
      std::min(static_cast<double>(kMaxWidth) / width, static_cast<double>(kMaxHeight) / height);
  auto fit = [&](uint32_t n) {
    return static_cast<uint32_t>(std::max(1.0, std::round(static_cast<double>(n) * factor)));
  };
  return {fit(width), fit(height)};
}

Result<GreyImage> DecodeToGrey(std::string_view file_bytes) {
  std::optional<RgbImage> rgb;
  if (IsPng(file_bytes)) {
    rgb = DecodePng(file_bytes);
  } else if (IsJpeg(file_bytes)) {
    rgb = DecodeJpeg(file_bytes);
  }
  if (!rgb) return Fail(kUnreadable);
  const LogoSize size = FittedSize(rgb->width, rgb->height);
  if (size.width != rgb->width || size.height != rgb->height)
    *rgb = Resize(*rgb, size.width, size.height);
  GreyImage grey{rgb->width, rgb->height, {}};
  grey.luma.reserve(rgb->rgb.size() / 3);
  for (size_t i = 0; i + 2 < rgb->rgb.size(); i += 3)
    grey.luma.push_back(Luma(rgb->rgb[i], rgb->rgb[i + 1], rgb->rgb[i + 2]));
  return grey;
}

std::string BuildRaster(const GreyImage& image) {
  escpos::Bitmap bitmap{image.width, image.height, {}};
  bitmap.dots.reserve(image.luma.size());
  for (uint8_t grey : image.luma) bitmap.dots.push_back(grey <= kDarkest);
  return escpos::CenteredRaster(bitmap);
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;  // characters in the current group of four
  for (char c : text) {
    if (c == '=') continue;
    const int v = Base64Value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;  // six bits make no byte
  if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
  if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

Result<LogoSize> StoreLogo(sql::Db& db, const std::string& path) {
  auto bytes = platform::ReadRegularFile(path, kMaxFileBytes);
  if (!bytes) return Fail("Datei nicht lesbar: " + bytes.error());
  if (bytes->size() > kMaxFileBytes)
    return Fail("Bild ist größer als 5 MB — bitte ein kleineres Logo wählen.");
  auto grey = DecodeToGrey(*bytes);
  if (!grey) return Fail(grey.error());
  if (grey->width == 0 || grey->height == 0) return Fail("Das Bild ist leer.");
  if (Status s = db::MetaSet(db, meta::kLogoEscpos, EncodeBase64(BuildRaster(*grey))); !s)
    return Fail(s.error());
  return LogoSize{grey->width, grey->height};
}

std::optional<std::string> LoadLogo(sql::Db& db) {
  auto stored = db::MetaGet(db, meta::kLogoEscpos);
  if (!stored) return std::nullopt;
  return DecodeBase64(*stored);
}

Status RemoveLogo(sql::Db& db) { return db::MetaDel(db, meta::kLogoEscpos); }

}  // namespace wk::logo
