// Bounds on a message before it becomes a JSON value: a deeply nested or huge text
// would overflow the stack when the value is copied or written out again.
#pragma once
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"

namespace wk {

inline constexpr int kMaxJsonDepth = 64;
inline constexpr size_t kMaxMessageBytes = 16u << 20;

// Parses one message. Fails with a German message when the text is longer than
// kMaxMessageBytes or nests deeper than kMaxJsonDepth levels; both are found before any
// value is built. Text that is no JSON gives a discarded value, so each host keeps its
// own wording for that.
Result<nlohmann::json> ParseBoundedJson(std::string_view text);

}  // namespace wk
