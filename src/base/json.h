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
