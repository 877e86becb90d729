/*
 * Lays out text in fixed-width columns: the free functions compute one padded or centred line, and
 * PrintedText appends such lines to its buffer, each closed by Line.
 */
#include "printing/receipt_layout.h"

#include "base/clock.h"
#include "base/text.h"

namespace wk::receipt {

size_t LineWidth(int paper_width_mm) { return paper_width_mm == 58 ? 32 : 42; }

std::string PadTwoColumns(size_t width, std::string_view left, std::string_view right) {
  const size_t l = CharCount(left);
  const size_t r = CharCount(right);
  std::string out(left);
  // The sum must stay below the width, so at least one space separates the texts. At width 32, 10
  // and 8 characters get 14 spaces, while 20 and 12 break into two lines.
  if (l + r < width) {
    out.append(width - l - r, ' ');
  } else {
    out += '\n';
    // A right text as wide as the line or wider is neither padded nor cut; the check also keeps
    // the unsigned subtraction from wrapping.
    if (r < width) out.append(width - r, ' ');
  }
  out += right;
  return out;
}

std::string CenterLine(size_t width, std::string_view text) {
  const size_t c = CharCount(text);
  if (c >= width) return std::string(text);
  // No spaces are added on the right.
  return std::string((width - c) / 2, ' ') + std::string(text);
}

void PrintedText::Line(std::string_view text) {
  out_ += text;
  out_ += '\n';
}

void PrintedText::Pair(std::string_view left, std::string_view right) {
  Line(PadTwoColumns(width_, left, right));
}

void PrintedText::Centered(std::string_view text) { Line(CenterLine(width_, text)); }

void PrintedText::Rule() { Line(std::string(width_, '-')); }

void PrintedText::Raw(std::string_view text) { out_ += text; }

void PrintedText::VenueName(std::string_view venue_name) { Centered(ToUpper(venue_name)); }

void PrintedText::DatedHead(std::string_view title, std::string_view venue_name,
                            std::string_view local_now) {
  Centered(title);
  Centered(venue_name);
  Centered(DateAndClockOf(local_now));
  Line("");
}

void PrintedText::NoTseFooter() {
  Centered("!! KEIN STEUERLICHER BELEG !!");
  Centered("TSE nicht aktiv - Testbetrieb");
}

}  // namespace wk::receipt
