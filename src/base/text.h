// Unicode-aware text helpers (ICU), for names, codes and cut details.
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

}  // namespace wk
