// Text layout shared by every printed text: paper width, two columns, centred lines.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace wk::sql {
class Db;
}

namespace wk::receipt {

// Characters per line: 32 on 58 mm paper, 42 on every other.
size_t LineWidth(int paper_width_mm);

// The left text, spaces, and the right text ending at `width`; when both do not fit, the
// left text, a line break, and the right text right-aligned on its own line. No line end.
std::string PadTwoColumns(size_t width, std::string_view left, std::string_view right);
// The text preceded by the spaces that centre it (half taken downwards); never cut.
std::string CenterLine(size_t width, std::string_view text);

}  // namespace wk::receipt
