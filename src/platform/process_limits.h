// Limits the system sets on the whole process.
#pragma once

namespace wk::platform {

// Raises the soft limit of open files to the hard one, so that the descriptors a busy
// display server takes never leave the till short of its own (the desktop's soft default
// of 1,024 is often far below the hard limit). Best effort: a refusal keeps the old limit.
void RaiseOpenFileLimit();

}  // namespace wk::platform
