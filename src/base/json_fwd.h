// The JSON type by name only, for headers that merely declare functions giving or taking
// it; whoever builds, reads or writes a value includes base/json.h.
#pragma once
#include <nlohmann/json_fwd.hpp>

namespace wk {

using Json = nlohmann::ordered_json;

}  // namespace wk
