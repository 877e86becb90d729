/*
 * Handles text in two ways. Trimming and case changes convert to ICU's UTF-16 string and back,
 * which also replaces broken UTF-8; counting, cutting, number parsing and line ends work on the
 * bytes directly and leave other bytes as they are.
 */
#include "base/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace wk {
namespace {

std::string ToUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

icu::UnicodeString FromUtf8(std::string_view s) {
  // fromUTF8 puts U+FFFD in place of ill-formed input; ValidUtf8 is nothing but this conversion
  // and the way back.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// The white space of the page script's trim(): the Zs spaces, tab, vertical tab, form
// feed, no-break space, the byte order mark and the line ends; not U+0085.
bool IsScriptSpace(UChar32 c) {
  // The listed characters are not in category Zs, so they need naming; the plain space and U+00A0
  // are found by the default branch.
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0xFEFF:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return u_charType(c) == U_SPACE_SEPARATOR;
  }
}

// `s` without the code points at both ends for which `space` holds.
icu::UnicodeString TrimmedWhere(std::string_view s, bool (*space)(UChar32)) {
  // Offsets count UTF-16 units, while moveIndex32 steps over whole code points, so a surrogate
  // pair is never split. Text made up of space alone ends with start equal to end and gives an
  // empty string.
  icu::UnicodeString u = FromUtf8(s);
  int32_t start = 0;
  int32_t end = u.length();
  while (start < end && space(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    int32_t prev = u.moveIndex32(end, -1);
    if (!space(u.char32At(prev))) break;
    end = prev;
  }
  return icu::UnicodeString(u, start, end - start);
}

bool IsUnicodeSpace(UChar32 c) { return u_isUWhiteSpace(c); }

}  // namespace

std::string PageNameKey(std::string_view s) {
  icu::UnicodeString key = TrimmedWhere(s, IsScriptSpace);
  key.toLower(icu::Locale::getRoot());
  return ToUtf8(key);
}

std::string Trim(std::string_view s) { return ToUtf8(TrimmedWhere(s, IsUnicodeSpace)); }

std::optional<std::string> TrimOrNone(std::string_view s) {
  std::string t = Trim(s);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string ToUpper(std::string_view s) {
  icu::UnicodeString u = FromUtf8(s);
  // Full case mapping can lengthen the text: "Straße" becomes "STRASSE".
  u.toUpper(icu::Locale::getGerman());
  return ToUtf8(u);
}

std::string ToLower(std::string_view s) {
  icu::UnicodeString u = FromUtf8(s);
  u.toLower(icu::Locale::getGerman());
  return ToUtf8(u);
}

size_t CharCount(std::string_view s) {
  size_t n = 0;
  // Counts the bytes that are not continuation bytes (10xxxxxx): "é" is C3 A9 and counts once.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string CutChars(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // The cut falls before the first byte of code point n + 1, so the last one kept stays whole:
      // "aéb" with n = 2 stops at byte 3. Text with no more than n code points is returned whole.
      if (count == n) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

size_t Utf8SequenceLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // `i` must lie within `s`; only the bytes after it are checked against the end.
  const unsigned char b = at(i);
  if (b < 0x80) return 1;
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so they get 0
  // like a continuation byte.
  const size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                   : b >= 0xE0 && b <= 0xEF ? 3
                   : b >= 0xF0 && b <= 0xF4 ? 4
                                            : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // For example, E0 9F BF would spell U+07FF, which fits in two bytes; ED A0 80 would be the
  // surrogate U+D800, and F4 90 80 80 would be U+110000.
  if (b == 0xE0) lo = 0xA0;
  if (b == 0xED) hi = 0x9F;
  if (b == 0xF0) lo = 0x90;
  if (b == 0xF4) hi = 0x8F;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

namespace {

// The digits after an optional sign, as a magnitude of at most `limit`.
std::optional<uint64_t> Magnitude(std::string_view digits, uint64_t limit) {
  // Also refuses a lone sign, which the callers have removed by now.
  if (digits.empty()) return std::nullopt;
  uint64_t mag = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so nothing wraps. With the limit 9223372036854775807 and mag
    // 922337203685477580, a 7 still fits, but an 8 lowers the bound to 922337203685477579 and is
    // refused.
    if (mag > (limit - d) / 10) return std::nullopt;
    mag = mag * 10 + d;
  }
  return mag;
}

}  // namespace

std::optional<int64_t> ParseCounter(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || negative)) text.remove_prefix(1);
  // The negative side reaches one further, to 2^63, so the smallest int64 can be read.
  auto mag = Magnitude(text, negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1);
  if (!mag) return std::nullopt;
  // Negates while unsigned, because 2^63 has no positive int64 counterpart.
  return negative ? static_cast<int64_t>(0 - *mag) : static_cast<int64_t>(*mag);
}

std::optional<uint64_t> ParseUnsignedCounter(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return Magnitude(text, UINT64_MAX);
}

std::string ValidUtf8(std::string_view s) { return ToUtf8(FromUtf8(s)); }

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string UnixLineEnds(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out += s[i];
      continue;
    }
    // Each CR writes the LF at once and skips an LF right behind it: "a\r\nb\rc" becomes
    // "a\nb\nc", while two CRs give two line ends.
    out += '\n';
    if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace wk
