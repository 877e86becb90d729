// Random version-4 UUIDs: 36 lower-case characters.
#pragma once
#include <string>

namespace wk {

std::string NewUuid();

}  // namespace wk
