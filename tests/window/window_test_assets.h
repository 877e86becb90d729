// The smoke test's own page (tests/window/page), embedded only into the test host.
#pragma once
#include <span>

#include "shell/config.h"

namespace wk::assets {

std::span<const shell::Asset> TestPageAssets();

}  // namespace wk::assets
