// JSON as results are written: keys in insertion order, compact, invalid UTF-8 replaced.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wk {

using Json = nlohmann::ordered_json;

inline std::string DumpJson(const Json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Nesting bound for every JSON text from outside (messages, cloud replies, stored text):
// a deeper value would overflow the stack when it is copied, compared or written out.
inline constexpr int kMaxJsonDepth = 64;

// Parses one JSON text without ever building a value nested deeper than kMaxJsonDepth.
// Text that is no JSON, or nested deeper (then `too_deep` is set), gives a discarded value.
template <class J = Json>
J ParseJsonWithinDepth(std::string_view text, bool* too_deep = nullptr) {
  bool deep = false;
  // The parser keeps its own stack; the callback sees each container's depth and drops
  // anything below the bound.
  auto bound = [&deep](int depth, nlohmann::json::parse_event_t event, J&) {
    bool opens = event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) deep = true;
    return !deep;
  };
  J value = J::parse(text, bound, false);
  if (too_deep) *too_deep = deep;
  if (deep) return J(J::value_t::discarded);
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
