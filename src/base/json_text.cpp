/*
 * Appends strings and numbers straight to the caller's text without building a JSON value first,
 * and words the messages about a value of the wrong type. Only a string with broken UTF-8 or a
 * finite real makes the detour through the library.
 */
#include <charconv>
#include <cmath>

#include "base/json.h"
#include "base/text.h"

namespace wk {
namespace {

// For messages, not for JSON: only quote and backslash are escaped, so a line break stays raw.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  // Marks where this string begins, so that the fallback below can undo its own output and keep
  // what the caller had appended before.
  const size_t start = out.size();
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = Utf8SequenceLength(s, i);
      if (n == 0) {
        // Drops the opening quote and all that was copied so far; the library then writes the
        // whole string with both its quotes.
        out.resize(start);
        out += nlohmann::json(std::string(s))
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
      }
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    // Must come before the switch, whose cases continue the outer loop directly.
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void AppendJsonInt(std::string& out, int64_t v) {
  // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminating
  // zero, hence the append by range.
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

void AppendJsonReal(std::string& out, double v) {
  out += std::isfinite(v) ? nlohmann::json(v).dump() : "null";
}

std::string DescribeJsonValue(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case T::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case T::number_float:
      return "floating point `" + v.dump() + "`";
    case T::string:
      return "string " + Quoted(v.get_ref<const std::string&>());
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    default:
      return "bytes";
  }
}

std::string InvalidType(const nlohmann::json& v, std::string_view wanted) {
  return "invalid type: " + DescribeJsonValue(v) + ", expected " + std::string(wanted);
}

}  // namespace wk
