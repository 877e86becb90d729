// A printed report's content without its layout, so that a test checks the figures while
// the printed-document files in tests/printed/ check where they stand on the paper.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace wk::test {

// Each line of `text` trimmed, a label and its figure (parted by two or more blanks) as
// "label = figure"; blank lines and rules of dashes are left out.
inline std::vector<std::string> ReportLines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(' ') + 1 - first);
    if (line.find_first_not_of('-') == std::string_view::npos) continue;
    const size_t gap = line.find("  ");
    if (gap == std::string_view::npos) {
      out.emplace_back(line);
    } else {
      out.push_back(std::string(line.substr(0, gap)) + " = " +
                    std::string(line.substr(line.find_first_not_of(' ', gap))));
    }
  }
  return out;
}

// Parts of a report's lines one after the other.
inline std::vector<std::string> JoinedLines(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The width of the report's first rule of dashes; 0 when it has none.
inline size_t RuleWidth(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.find_first_not_of('-') == std::string_view::npos) return line.size();
    at = end + 1;
  }
  return 0;
}

}  // namespace wk::test
