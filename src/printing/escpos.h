// Printer bytes: the text in the printer's code page and the ESC/POS framing of a job.
// What a receipt or report says, and how it is laid out, is decided before this.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wk::escpos {

// UTF-8 to code page 437, one byte per character (the width rules count characters):
// ASCII as it is, every other character that code page 437 holds as its byte, "€" as
// "E", "·" as "-", anything else as "?". Control characters except LF and TAB print as
// "?", so outside text can never smuggle a printer command.
std::string ToCodePage(std::string_view utf8);

// The drawer kick-out pulse: ESC p 0 25 250.
inline constexpr std::string_view kDrawerPulse{"\x1B\x70\x00\x19\xFA", 5};

// A picture in printer dots.
struct Bitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<bool> dots;  // row after row from the top; true prints
};

// The raster command of the bitmap, centred: ESC a 1, GS v 0 with the bytes per row and
// the rows, the rows packed eight dots a byte (the leftmost in the high bit), then ESC a 0
// and a line feed. The bytes a receipt job carries as its logo.
std::string CenteredRaster(const Bitmap& bitmap);

// A job with a centred title in double size above the text: reset and code page 437,
// the logo raster bytes (empty: none), the title, the text left-aligned, feed and cut,
// then the pulse when asked.
std::string TitledJob(std::string_view title, std::string_view logo_raster, std::string_view text,
                      bool drawer_pulse);
// A job of a text already laid out for the line width (reports, notes).
std::string DocumentJob(std::string_view text, bool drawer_pulse);

}  // namespace wk::escpos
