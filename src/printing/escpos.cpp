#include "printing/escpos.h"

#include <cstdint>
#include <iterator>

#include "base/text.h"

namespace wk::escpos {
namespace {

constexpr std::string_view kInit{"\x1B\x40\x1B\x74\x00", 5};  // ESC @, ESC t 0 (code page 437)
constexpr std::string_view kCenter = "\x1B\x61\x01";
constexpr std::string_view kLeft{"\x1B\x61\x00", 3};
constexpr std::string_view kDoubleSize = "\x1D\x21\x11";
constexpr std::string_view kNormalSize{"\x1D\x21\x00", 3};
constexpr std::string_view kRasterImage{"\x1D\x76\x30\x00", 4};  // GS v 0, normal size
constexpr std::string_view kFeedAndCut{"\n\n\n\n\x1D\x56\x42\x00", 8};

// The characters of code page 437's upper half, by byte from 0x80 on.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// The byte of one character outside ASCII.
char CodePageByte(char32_t c) {
  // The receipt's separators print as they always have, whatever the code page holds.
  if (c == U'\u00B7') return '-';
  if (c == U'\u20AC') return 'E';
  for (size_t i = 0; i < std::size(kUpperHalf); ++i)
    if (kUpperHalf[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// The code point of a well-formed sequence of `len` bytes at `i`.
char32_t Decode(std::string_view s, size_t i, size_t len) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(s[i]) & kLeadMask[len];
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Two bytes, low first, as the raster command takes its sizes.
std::string LowHigh(size_t n) {
  return {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF)};
}

bool IsContinuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

}  // namespace

std::string ToCodePage(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    // A stray continuation byte counts as no character, as the line width rule counts.
    if (IsContinuation(utf8[i])) {
      ++i;
      continue;
    }
    const size_t len = Utf8SequenceLength(utf8, i);
    if (len == 0) {  // a malformed sequence: one "?" for its lead byte
      out += '?';
      ++i;
      continue;
    }
    const char32_t c = Decode(utf8, i, len);
    i += len;
    if (c == U'\n' || c == U'\t' || (c >= 0x20 && c < 0x7F)) {
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += '?';
    } else {
      out += CodePageByte(c);
    }
  }
  return out;
}

std::string CenteredRaster(const Bitmap& bitmap) {
  const size_t row_bytes = (bitmap.width + 7) / 8;
  std::string out(kCenter);
  out += kRasterImage;
  out += LowHigh(row_bytes);
  out += LowHigh(bitmap.height);
  for (size_t y = 0; y < bitmap.height; ++y) {
    std::string row(row_bytes, '\0');
    for (size_t x = 0; x < bitmap.width; ++x) {
      if (bitmap.dots[y * bitmap.width + x]) row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
    out += row;
  }
  out += kLeft;
  out += '\n';
  return out;
}

std::string TitledJob(std::string_view title, std::string_view logo_raster, std::string_view text,
                      bool drawer_pulse) {
  std::string job(kInit);
  job += logo_raster;
  job += kCenter;
  job += kDoubleSize;
  job += ToCodePage(title);
  job += '\n';
  job += kNormalSize;
  job += kLeft;
  job += ToCodePage(text);
  job += kFeedAndCut;
  if (drawer_pulse) job += kDrawerPulse;
  return job;
}

std::string DocumentJob(std::string_view text, bool drawer_pulse) {
  std::string job(kInit);
  job += kLeft;
  job += ToCodePage(text);
  job += kFeedAndCut;
  if (drawer_pulse) job += kDrawerPulse;
  return job;
}

}  // namespace wk::escpos
