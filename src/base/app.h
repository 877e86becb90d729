// The application handle: what every command needs from the host.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace wk {

namespace platform {
class SecretStore;
}  // namespace platform

class TaskRunner;
struct App;

// The kitchen display server as the commands see it; the host owns it and stops it
// when it ends.
class KitchenDisplay {
 public:
  virtual ~KitchenDisplay() = default;
  // Starts the server unless one runs or is starting; the port is bound (or its failure
  // reported) before this returns.
  virtual void Start(const App& app) = 0;
  virtual bool Running() const = 0;
};

// Names the application's own folder under the per-user data folder.
inline constexpr char kAppIdentifier[] = "de.wenu.kasse";
inline constexpr char kProductName[] = "Wenu Kasse";
inline constexpr char kVersion[] = "0.21.0";

// A start that found the database damaged: until a restore replaces it, every command but
// the restore answers the start's message.
struct DamagedStart {
  std::string message;
  std::atomic<bool> repaired{false};
  // One restore at a time.
  std::mutex restoring;
};

struct App {
  std::string identifier = kAppIdentifier;
  // The credential store that keeps the device token; never null in a running host.
  platform::SecretStore* secrets = nullptr;
  // The host's kitchen display server; null where none is part of the host.
  KitchenDisplay* kds = nullptr;
  // Runs the cloud commands; without one (tests, tools) they run on the caller's thread.
  TaskRunner* tasks = nullptr;
  // Set by the set-up step when the database cannot be opened because it is damaged.
  std::shared_ptr<DamagedStart> damaged;
};

}  // namespace wk
