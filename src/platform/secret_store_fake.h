// An in-memory credential store for tests, with switchable failures.
#pragma once
#include <map>
#include <mutex>
#include <utility>

#include "platform/secret_store.h"

namespace wk::platform {

// Secrets live in a map keyed by the (service, account) pair, and each method holds the one mutex
// for its whole run. The switches are plain public fields, so set them before other threads call
// in.
class FakeSecretStore : public SecretStore {
 public:
  Result<std::optional<std::string>> Load(const std::string& service,
                                          const std::string& account) override {
    std::lock_guard lock(mu_);
    // Looked at before the map, so a failing load hides even a secret that is there.
    if (fail_load) return Fail("Schlüsselbund nicht erreichbar");
    auto it = secrets_.find({service, account});
    if (it == secrets_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Status Store(const std::string& service, const std::string& account,
               const std::string& secret) override {
    std::lock_guard lock(mu_);
    if (fail_store) return Fail("Schlüsselbund gesperrt");
    secrets_[{service, account}] = secret;
    return Ok();
  }
  Status Remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mu_);
    // Erasing an absent pair does nothing, and no switch makes this fail.
    secrets_.erase({service, account});
    return Ok();
  }
  // Ignores `fail_load`, so a test can see what is held while loads fail.
  bool Has(const std::string& service, const std::string& account) {
    std::lock_guard lock(mu_);
    return secrets_.count({service, account}) > 0;
  }

  bool fail_load = false;
  bool fail_store = false;

 private:
  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

}  // namespace wk::platform
