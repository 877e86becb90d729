// Unicode-aware text helpers (ICU), for names, codes and cut details.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wk {

// Removes Unicode white space at both ends.
std::string Trim(std::string_view s);
// The trimmed text; none when nothing is left (stored as NULL).
std::optional<std::string> TrimOrNone(std::string_view s);
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
// Number of Unicode code points.
size_t CharCount(std::string_view s);
// The first `n` code points of `s`.
std::string CutChars(std::string_view s, size_t n);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string ValidUtf8(std::string_view s);
// CR LF and a lone CR become LF, so outside text breaks lines as the printer does.
std::string UnixLineEnds(std::string_view s);

}  // namespace wk
