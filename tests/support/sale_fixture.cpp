/*
 * Stores one metadata value, failing the test when the write fails.
 */
#include "support/sale_fixture.h"

#include "store/settings.h"

namespace wk::test {

void SaleTest::Meta(const std::string& key, const std::string& value) {
  ASSERT_TRUE(db::MetaSet(db_, key, value));
}

}  // namespace wk::test
