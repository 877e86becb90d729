// JSON as results are written: keys in insertion order, compact, invalid UTF-8 replaced.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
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
