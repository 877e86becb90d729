/*
 * Finds the per-user data folder from the environment and creates folder chains that only their
 * owner can enter.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/os_error.h"
#include "platform/data_dir.h"

namespace wk::platform {

Result<std::string> AppDataDir(const std::string& identifier) {
  std::string base;
  // A relative XDG_DATA_HOME counts as unset, and HOME is tried next.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    return Fail("weder XDG_DATA_HOME noch HOME ist gesetzt");
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + identifier;
}

Status CreateDirs(const std::string& path) {
  // For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the root slash.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Fail(OsErrorText(errno));
  }
  // EEXIST also comes up for a plain file, so the end result is checked.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(OsErrorText(errno));
  if (!S_ISDIR(st.st_mode)) return Fail(OsErrorText(ENOTDIR));
  return Ok();
}

}  // namespace wk::platform
