// The application handle: what every command needs from the host.
#pragma once
#include <functional>
#include <string>

#include "platform/secret_store.h"

namespace wk {

class TaskRunner;

// Names the application's own folder under the per-user data folder.
inline constexpr char kAppIdentifier[] = "de.wenu.kasse";
inline constexpr char kProductName[] = "Wenu Kasse";
inline constexpr char kVersion[] = "0.21.0";

struct App {
  std::string identifier = kAppIdentifier;
  // The credential store that keeps the device token; never null in a running host.
  platform::SecretStore* secrets = nullptr;
  // Starts the kitchen display server unless one runs. Empty until the kitchen
  // display is part of the build.
  std::function<void(App&)> start_kds;
  // Runs the cloud commands; without one (tests, tools) they run on the caller's thread.
  TaskRunner* tasks = nullptr;
};

}  // namespace wk
