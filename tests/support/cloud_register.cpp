/*
 * Reads one stored setting, giving the caller's placeholder when the key is absent.
 */
#include "support/cloud_register.h"

#include "store/settings.h"

namespace wk::test {

std::string CloudRegisterTest::MetaOr(const std::string& key, const std::string& missing) {
  return db::MetaGet(db_, key).value_or(missing);
}

}  // namespace wk::test
