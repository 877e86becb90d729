// JSON as results are written: keys in insertion order, compact, invalid UTF-8 replaced.
#pragma once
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

// Nesting bound for every JSON text from outside (messages, cloud replies, stored text):
// a deeper value would overflow the stack when it is copied, compared or written out.
inline constexpr int kMaxJsonDepth = 64;

namespace json_detail {

// Builds the value as the plain parse does and refuses a container opened below the bound.
// The parser keeps its own stack, so nothing recurses on the way in; one pass, linear.
template <class J>
class DepthBoundBuilder {
 public:
  explicit DepthBoundBuilder(J& out) : dom_(out, false) {}
  bool too_deep() const { return too_deep_; }

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(typename J::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(typename J::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(typename J::number_float_t v, const typename J::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(typename J::string_t& v) { return dom_.string(v); }
  bool binary(typename J::binary_t& v) { return dom_.binary(v); }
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
  bool Open() {
    if (depth_ >= kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<J> dom_;
  int depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace json_detail

// Parses one JSON text without ever building a value nested deeper than kMaxJsonDepth.
// Text that is no JSON, or nested deeper (then `too_deep` is set), gives a discarded value.
template <class J = Json>
J ParseJsonWithinDepth(std::string_view text, bool* too_deep = nullptr) {
  J value;
  json_detail::DepthBoundBuilder<J> builder(value);
  bool ok = J::sax_parse(text, &builder, J::input_format_t::json, true);
  if (too_deep) *too_deep = builder.too_deep();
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
