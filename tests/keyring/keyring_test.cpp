// The device token in a real Secret Service (gnome-keyring in a private D-Bus session).
#include <gtest/gtest.h>

#include "db.h"
#include "platform/secret_store.h"
#include "support/invoke.h"
#include "support/temp_dir.h"
#include "sync.h"

namespace wk {
namespace {

class KeyringTest : public test::RegisterTest {
 protected:
  std::unique_ptr<platform::SecretStore> store_ = platform::MakeSystemSecretStore();
};

TEST_F(KeyringTest, StoresReplacesAndRemovesTheToken) {
  ASSERT_TRUE(sync::StoreDeviceToken(store_.get(), "erstes-token"));
  ASSERT_TRUE(sync::StoreDeviceToken(store_.get(), "zweites-token"));
  auto got = store_->Load(sync::kTokenService, sync::kTokenAccount);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, std::optional<std::string>("zweites-token"));
  sync::DeleteDeviceToken(store_.get());
  sync::DeleteDeviceToken(store_.get());  // removing what is gone is fine
  got = store_->Load(sync::kTokenService, sync::kTokenAccount);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, std::nullopt);
}

TEST_F(KeyringTest, StatusReportsPairedAndTidiesAHalfPairing) {
  sql::Db db = Open();
  ASSERT_TRUE(db::MetaSet(db, "venue_id", "v-1"));
  ASSERT_TRUE(sync::StoreDeviceToken(store_.get(), "geheim"));
  {
    test::InvokeProcess wk(dir_.path());
    EXPECT_NE(wk.Cmd("status").find(R"("paired":true)"), std::string::npos);
  }
  ASSERT_TRUE(db::MetaDel(db, "venue_id"));
  {
    test::InvokeProcess wk(dir_.path());
    EXPECT_NE(wk.Cmd("status").find(R"("paired":false)"), std::string::npos);
  }
  EXPECT_EQ(*store_->Load(sync::kTokenService, sync::kTokenAccount), std::nullopt);
  // The token never lands in the database.
  EXPECT_EQ(*sql::QueryInt(db, "SELECT COUNT(*) FROM sync_meta WHERE value LIKE '%geheim%'"), 0);
}

}  // namespace
}  // namespace wk
