// The per-user application data folder.
#pragma once
#include <string>

#include "base/result.h"

namespace wk::platform {

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>; not created here.
Result<std::string> AppDataDir(const std::string& identifier);
// Creates the folder with all missing parents; the cause is the system's text.
Status CreateDirs(const std::string& path);

}  // namespace wk::platform
