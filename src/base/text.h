// Text helpers: Unicode-aware ones (ICU) for names, codes and cut details, and plain
// ASCII ones for protocol words, numbers and keys, which must not change with the locale.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wk {

// Removes Unicode white space at both ends.
std::string Trim(std::string_view s);
// The trimmed text; none when nothing is left (stored as NULL).
std::optional<std::string> TrimOrNone(std::string_view s);
std::string ToUpper(std::string_view s);
// The key by which the page matches names: trimmed as its script's trim() does and
// lower-cased as its toLowerCase() does (no locale), so both sides match alike.
std::string PageNameKey(std::string_view s);
std::string ToLower(std::string_view s);
// Number of Unicode code points.
size_t CharCount(std::string_view s);
// The first `n` code points of `s`.
std::string CutChars(std::string_view s, size_t n);
// The length of the well-formed UTF-8 sequence at `i`: 1 for ASCII, 2 to 4 for the rest;
// 0 for a stray continuation byte, an overlong form, a surrogate, a code point above
// U+10FFFF or a sequence cut off by the end.
size_t Utf8SequenceLength(std::string_view s, size_t i);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string ValidUtf8(std::string_view s);
// A stored number (counters, table count): an optional "+" or "-", then digits only,
// within 64 bits; anything else is none.
std::optional<int64_t> ParseCounter(std::string_view text);
// The same rule without "-", within unsigned 64 bits.
std::optional<uint64_t> ParseUnsignedCounter(std::string_view text);
// CR LF and a lone CR become LF, so outside text breaks lines as the printer does.
std::string UnixLineEnds(std::string_view s);

// 0 to 9 only.
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// A to Z and a to z only.
constexpr bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A to Z become a to z; every other byte (UTF-8 included) stays as it is.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string AsciiLower(std::string_view s);
// Equal once A to Z are folded to a to z; other bytes must match exactly.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace wk
