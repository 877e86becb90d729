// The credential store: one secret per (service, account).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace wk::platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret, none when there is none; a failure is the store's own text.
  virtual Result<std::optional<std::string>> Load(const std::string& service,
                                                  const std::string& account) = 0;
  // Stores or replaces the secret.
  virtual Status Store(const std::string& service, const std::string& account,
                       const std::string& secret) = 0;
  // Removes the secret; removing what is not there is no error.
  virtual Status Remove(const std::string& service, const std::string& account) = 0;
};

// The Secret Service over D-Bus (libsecret); never prompts.
std::unique_ptr<SecretStore> MakeSystemSecretStore();

}  // namespace wk::platform
