#include "json_limits.h"

namespace wk {

Result<nlohmann::json> ParseBoundedJson(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return Fail("Nachricht zu lang (mehr als 16 MB).");
  bool too_deep = false;
  // The parser itself keeps its own stack; the callback sees each container's depth and
  // drops anything below the bound, so no deep value is ever built.
  auto bound = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    bool opens = event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) too_deep = true;
    return !too_deep;
  };
  auto value = nlohmann::json::parse(text, bound, false);
  if (too_deep) return Fail("Nachricht zu tief verschachtelt (mehr als 64 Ebenen).");
  return value;
}

}  // namespace wk
