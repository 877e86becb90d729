// JSON as results are written: keys in insertion order, compact, invalid UTF-8 replaced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"

namespace wk {

inline std::string DumpJson(const Json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Bounds for every JSON text from outside (messages, cloud replies, stored text). Nesting:
// a deeper value would overflow the stack when it is copied, compared or written out.
// Values: each costs about a hundred bytes built against two or three bytes of text, so a
// text within the size bounds could otherwise build a gigabyte; no real message or reply
// comes near this many.
inline constexpr int kMaxJsonDepth = 64;
inline constexpr size_t kMaxJsonValues = 500'000;

// Why the bounded parse refused a text that may well be JSON.
enum class JsonBound { kNone, kDepth, kValues };

namespace json_detail {

// Builds the value as the plain parse does, counting every value (containers included), and
// refuses a container opened below the depth bound or a value past the count bound. The
// parser keeps its own stack, so nothing recurses on the way in; one pass, linear.
template <class J>
class BoundedBuilder {
 public:
  explicit BoundedBuilder(J& out) : dom_(out, false) {}
  JsonBound exceeded() const { return exceeded_; }

  bool null() { return Count() && dom_.null(); }
  bool boolean(bool v) { return Count() && dom_.boolean(v); }
  bool number_integer(typename J::number_integer_t v) { return Count() && dom_.number_integer(v); }
  bool number_unsigned(typename J::number_unsigned_t v) {
    return Count() && dom_.number_unsigned(v);
  }
  bool number_float(typename J::number_float_t v, const typename J::string_t& s) {
    return Count() && dom_.number_float(v, s);
  }
  bool string(typename J::string_t& v) { return Count() && dom_.string(v); }
  bool binary(typename J::binary_t& v) { return Count() && dom_.binary(v); }
  bool start_object(std::size_t n) { return Open() && dom_.start_object(n); }
  bool key(typename J::string_t& v) { return dom_.key(v); }
  bool end_object() { return Close() && dom_.end_object(); }
  bool start_array(std::size_t n) { return Open() && dom_.start_array(n); }
  bool end_array() { return Close() && dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  bool Count() {
    if (values_ >= kMaxJsonValues) {
      exceeded_ = JsonBound::kValues;
      return false;
    }
    ++values_;
    return true;
  }
  bool Open() {
    if (depth_ >= kMaxJsonDepth) {
      exceeded_ = JsonBound::kDepth;
      return false;
    }
    if (!Count()) return false;
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<J> dom_;
  int depth_ = 0;
  size_t values_ = 0;
  JsonBound exceeded_ = JsonBound::kNone;
};

}  // namespace json_detail

// Parses one JSON text without ever building a value nested deeper than kMaxJsonDepth or
// more than kMaxJsonValues values. Text that is no JSON, or past a bound (then `exceeded`
// names it), gives a discarded value; what was built up to the refusal is released.
// Outside text goes into the sorted type: an ordered object (Json) compares each new key
// with every key before it, so one object of many members would take minutes.
template <class J = nlohmann::json>
J ParseJsonWithinBounds(std::string_view text, JsonBound* exceeded = nullptr) {
  J value;
  json_detail::BoundedBuilder<J> builder(value);
  bool ok = J::sax_parse(text, &builder, J::input_format_t::json, true);
  if (exceeded) *exceeded = builder.exceeded();
  if (!ok) return J(J::value_t::discarded);
  return value;
}

}  // namespace wk

// Optional values are written as null.
namespace nlohmann {
template <typename T>
struct adl_serializer<std::optional<T>> {
  template <typename BasicJson>
  static void to_json(BasicJson& j, const std::optional<T>& v) {
    if (v) {
      j = *v;
    } else {
      j = nullptr;
    }
  }
};
}  // namespace nlohmann

namespace wk {

// A JSON array of records, each written by its module's ToJson.
template <class T>
Json JsonList(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& e : items) out.push_back(ToJson(e));
  return out;
}

}  // namespace wk

// ---- JSON text written by hand (json_text.cpp), byte for byte as DumpJson writes it ----

namespace wk {

// Appends `s` as a JSON string: UTF-8 kept, quote, backslash and control bytes escaped.
// Text that is not valid UTF-8 goes through the library, which replaces the broken bytes.
void AppendJsonString(std::string& out, std::string_view s);
void AppendJsonInt(std::string& out, int64_t v);
// A real with a fraction, as the library writes numbers; null when it is not finite.
void AppendJsonReal(std::string& out, double v);

// How a refused value is described: "null", "integer `5`", "string \"x\"", "map" ...
std::string DescribeJsonValue(const nlohmann::json& v);
// "invalid type: <described value>, expected <wanted>".
std::string InvalidType(const nlohmann::json& v, std::string_view wanted);

}  // namespace wk
