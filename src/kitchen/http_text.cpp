/*
 * Picks the gzip choice and the numbers out of raw request text by narrowing string views. The
 * functions share no state, and each ends in a fallback value when nothing usable is found.
 */
#include "kitchen/http_text.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "base/text.h"

namespace wk::kds {
namespace {

// Without the blanks HTTP allows around a list element or a parameter: spaces and tabs.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool AcceptsGzip(std::string_view header) {
  std::optional<bool> gzip, any;
  while (!header.empty()) {
    size_t comma = header.find(',');
    std::string_view part = header.substr(0, comma);
    header = comma == std::string_view::npos ? "" : header.substr(comma + 1);
    size_t semi = part.find(';');
    std::string_view coding = TrimBlanks(part.substr(0, semi));
    bool allowed = true;
    while (semi != std::string_view::npos) {
      std::string_view params = part.substr(semi + 1);
      semi = params.find(';');
      std::string_view param = TrimBlanks(params.substr(0, semi));
      // semi now indexes params, so part must move along before the next round.
      part = params;
      // strtod needs a terminated copy; a weight without a number reads as 0 and refuses.
      if (param.size() >= 2 && EqualsIgnoringAsciiCase(param.substr(0, 2), "q="))
        allowed = std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
    }
    if (EqualsIgnoringAsciiCase(coding, "gzip") || EqualsIgnoringAsciiCase(coding, "x-gzip"))
      gzip = allowed;
    else if (coding == "*")
      any = allowed;
  }
  // An explicit gzip entry outranks the wildcard in either order: "gzip;q=0, *" gives false.
  return gzip ? *gzip : any.value_or(false);
}

// Repeated prefixes and suffixes are stripped too; "/api/tickets/7/advance" leaves "7".
int64_t AdvanceId(std::string_view target) {
  while (target.starts_with("/api/tickets/")) target.remove_prefix(13);
  while (target.ends_with("/advance")) target.remove_suffix(8);
  return ParseCounter(target).value_or(0);
}

uint64_t AwaitedValue(std::string_view target) {
  size_t at = target.find("v=");
  if (at == std::string_view::npos) return 0;
  std::string_view piece = target.substr(at + 2);
  // A second "v=" ends the number: "v=12v=3" yields 12.
  piece = piece.substr(0, piece.find("v="));
  return ParseUnsignedCounter(piece).value_or(0);
}

}  // namespace wk::kds
