// The front end's build output, embedded into the program at build time.
#pragma once
#include <span>

#include "shell/config.h"

namespace wk::assets {

// Every file of the front end's dist folder, by its served path.
std::span<const shell::Asset> WebAssets();

}  // namespace wk::assets
