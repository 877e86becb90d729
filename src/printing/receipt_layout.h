// The one builder of printed text (receipts, reports, proposals, notes): paper width,
// lines, two columns, centred lines, rules, the heads and the footer they share.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace wk::receipt {

// Characters per line: 32 on 58 mm paper, 42 on every other.
size_t LineWidth(int paper_width_mm);

// The left text, spaces, and the right text ending at `width`; when both do not fit, the
// left text, a line break, and the right text right-aligned on its own line. No line end.
std::string PadTwoColumns(size_t width, std::string_view left, std::string_view right);
// The text preceded by the spaces that centre it (half taken downwards); never cut.
std::string CenterLine(size_t width, std::string_view text);

// A printed text for one paper width, built line by line, each line ended by LF.
class PrintedText {
 public:
  explicit PrintedText(int paper_width_mm) : width_(LineWidth(paper_width_mm)) {}

  size_t width() const { return width_; }

  // The line as it is.
  void Line(std::string_view text);
  // PadTwoColumns of the two texts.
  void Pair(std::string_view left, std::string_view right);
  // CenterLine of the text.
  void Centered(std::string_view text);
  // A line of dashes across the paper.
  void Rule();
  // Text already laid out, its line ends included.
  void Raw(std::string_view text);

  // The venue's name in capitals, centred: the first line of receipts and shift reports.
  void VenueName(std::string_view venue_name);
  // The title, the venue and the date and time of `local_now` (RFC 3339), centred, then
  // an empty line: the head of order proposals and driver notes.
  void DatedHead(std::string_view title, std::string_view venue_name, std::string_view local_now);
  // The two centred lines that tell this is no fiscal document.
  void NoTseFooter();

  // The text built so far; the builder is empty afterwards.
  std::string Take() { return std::move(out_); }

 private:
  size_t width_;
  std::string out_;
};

}  // namespace wk::receipt
