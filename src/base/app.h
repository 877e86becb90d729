// The application handle: what every command needs from the host.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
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
  // Stops the server; when this returns, none of its connections to the database is open.
  virtual void Stop() = 0;
};

// Names the application's own folder under the per-user data folder.
inline constexpr char kAppIdentifier[] = "de.wenu.kasse";
inline constexpr char kProductName[] = "Wenu Kasse";
inline constexpr char kVersion[] = "0.21.0";

// What the register knows of its database file's health; every copy of the application
// handle shares one. Damage is noted by the set-up or by the first command that meets it;
// from then until a restore has replaced the file, every command but the restore answers
// the damage message.
class DatabaseHealth {
 public:
  // The damage message, or none while the file is sound.
  std::optional<std::string> Damage() const {
    std::lock_guard<std::mutex> lock(mu_);
    return damage_;
  }
  // The first message noted stays until Repaired.
  void NoteDamage(const std::string& message) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!damage_) damage_ = message;
  }
  void Repaired() {
    std::lock_guard<std::mutex> lock(mu_);
    damage_.reset();
  }
  // Held shared by every running command, alone by the restore that replaces a damaged
  // file: no command's connection is open while the files move.
  std::shared_mutex& commands() { return commands_; }
  // One restore of a damaged file at a time.
  std::mutex& restoring() { return restoring_; }

 private:
  mutable std::mutex mu_;
  std::optional<std::string> damage_;
  std::shared_mutex commands_;
  std::mutex restoring_;
};

// The host's own hold on the database besides the commands' connections: the kept
// connection that carries the log. Closed before a restore moves a damaged file aside,
// opened again once the new file is in place.
class KeptConnection {
 public:
  virtual ~KeptConnection() = default;
  virtual void Open(const App& app) = 0;
  virtual void Close() = 0;
};

struct App {
  std::string identifier = kAppIdentifier;
  // The credential store that keeps the device token; never null in a running host.
  platform::SecretStore* secrets = nullptr;
  // The host's kitchen display server; null where none is part of the host.
  KitchenDisplay* kds = nullptr;
  // Runs the cloud commands; without one (tests, tools) they run on the caller's thread.
  TaskRunner* tasks = nullptr;
  // The host's kept connection; null where the host keeps none (tests, tools).
  KeptConnection* kept = nullptr;
  std::shared_ptr<DatabaseHealth> health = std::make_shared<DatabaseHealth>();
};

}  // namespace wk
