/*
 * Keeps secrets in the desktop's keyring through libsecret's synchronous calls, which block the
 * calling thread until the service answers. Every method passes the same schema and the same two
 * attributes, so a lookup or a removal finds what a store wrote. Failures come back as a GError,
 * which TakeError turns into text. The class holds no state of its own.
 */
#include <libsecret/secret.h>

#include "platform/secret_store.h"

namespace wk::platform {
namespace {

// The attribute names must match those passed in the calls below, and the null name ends the list.
// With SECRET_SCHEMA_NONE the schema's name is part of the match too: under another name, secrets
// already stored would not be found.
const SecretSchema* Schema() {
  static const SecretSchema schema = {"de.wenu.kasse.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Takes over `error`: the message is copied before the free that ends its life.
std::string TakeError(GError* error) {
  std::string text = error && error->message ? error->message : "unbekannter Fehler";
  if (error) g_error_free(error);
  return text;
}

class LibsecretStore : public SecretStore {
 public:
  Result<std::optional<std::string>> Load(const std::string& service,
                                          const std::string& account) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(
        Schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    // Must come before the null check: a null secret without an error means that none is stored.
    if (error) return Fail(TakeError(error));
    if (!secret) return std::optional<std::string>();
    std::string value(secret);
    // The buffer is libsecret's and needs its own free; `value` is a separate copy.
    secret_password_free(secret);
    return std::optional<std::string>(std::move(value));
  }

  Status Store(const std::string& service, const std::string& account,
               const std::string& secret) override {
    GError* error = nullptr;
    // Text for people looking through the keyring, as in "a (b)"; lookups go by the attributes.
    std::string label = service + " (" + account + ")";
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             secret.c_str(), nullptr, &error, "service",
                                             service.c_str(), "account", account.c_str(), nullptr);
    if (error) return Fail(TakeError(error));
    if (!ok) return Fail("Schlüsselbund hat nicht gespeichert");
    return Ok();
  }

  Status Remove(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    // The result only tells whether something was removed, so it is dropped and an absent secret
    // gives Ok.
    secret_password_clear_sync(Schema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error) return Fail(TakeError(error));
    return Ok();
  }
};

}  // namespace

std::unique_ptr<SecretStore> MakeSystemSecretStore() { return std::make_unique<LibsecretStore>(); }

}  // namespace wk::platform
