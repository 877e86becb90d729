#include "printing/receipt_layout.h"

#include "base/text.h"
#include "store/db.h"

namespace wk::receipt {

size_t LineWidth(int paper_width_mm) { return paper_width_mm == 58 ? 32 : 42; }

std::string PadTwoColumns(size_t width, std::string_view left, std::string_view right) {
  const size_t l = CharCount(left);
  const size_t r = CharCount(right);
  std::string out(left);
  if (l + r < width) {
    out.append(width - l - r, ' ');
  } else {
    out += '\n';
    if (r < width) out.append(width - r, ' ');
  }
  out += right;
  return out;
}

std::string CenterLine(size_t width, std::string_view text) {
  const size_t c = CharCount(text);
  if (c >= width) return std::string(text);
  return std::string((width - c) / 2, ' ') + std::string(text);
}

}  // namespace wk::receipt
