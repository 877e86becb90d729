// The device token in a real Secret Service (gnome-keyring in a private D-Bus session).
#include <gtest/gtest.h>

#include "cloud/sync.h"
#include "platform/secret_store.h"
#include "store/settings.h"
#include "support/fake_cloud.h"
#include "support/invoke.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

// The store belongs to the session and not to the test directory, so a token outlives the test
// that wrote it. Each test therefore ends with the token removed; a new one must do the same, or
// later tests start with a leftover.
class KeyringTest : public test::RegisterTest {
 protected:
  std::unique_ptr<platform::SecretStore> store_ = platform::MakeSystemSecretStore();
};

TEST_F(KeyringTest, StoresReplacesAndRemovesTheToken) {
  // Both calls write under the same service and account, so the second must replace the first and
  // not add an entry beside it.
  ASSERT_TRUE(sync::StoreDeviceToken(store_.get(), "erstes-token"));
  ASSERT_TRUE(sync::StoreDeviceToken(store_.get(), "zweites-token"));
  auto got = store_->Load(sync::kTokenService, sync::kTokenAccount);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, std::optional<std::string>("zweites-token"));
  sync::DeleteDeviceToken(store_.get());
  sync::DeleteDeviceToken(store_.get());  // removing what is gone is fine
  got = store_->Load(sync::kTokenService, sync::kTokenAccount);
  ASSERT_TRUE(got) << got.error();
  // A missing token is a successful load with no value; an error is kept for a store that could
  // not be read.
  EXPECT_EQ(*got, std::nullopt);
}

TEST_F(KeyringTest, StatusReportsPairedAndTidiesAHalfPairing) {
  sql::Db db = Open();
  // Being paired takes two halves: the venue id in the database and the token in the store.
  ASSERT_TRUE(db::MetaSet(db, "venue_id", "v-1"));
  ASSERT_TRUE(sync::StoreDeviceToken(store_.get(), "geheim"));
  {
    test::InvokeProcess wk(dir_.path());
    EXPECT_NE(wk.Cmd("status").find(R"("paired":true)"), std::string::npos);
  }
  // Leaves a token without a venue. A fresh process must then report unpaired and also remove the
  // orphaned token, which the load below confirms.
  ASSERT_TRUE(db::MetaDel(db, "venue_id"));
  {
    test::InvokeProcess wk(dir_.path());
    EXPECT_NE(wk.Cmd("status").find(R"("paired":false)"), std::string::npos);
  }
  EXPECT_EQ(*store_->Load(sync::kTokenService, sync::kTokenAccount), std::nullopt);
  // The token never lands in the database.
  EXPECT_EQ(*sql::QueryInt(db, "SELECT COUNT(*) FROM sync_meta WHERE value LIKE '%geheim%'"), 0);
}

TEST_F(KeyringTest, PairsPushesAndUnpairsThroughTheHeadlessHost) {
  test::FakeCloud cloud;
  ASSERT_TRUE(cloud.running());
  // The variable points the host at the local fake cloud, so it has to be set when the process
  // starts.
  test::InvokeProcess wk(dir_.path(), {"WENU_CLOUD_URL=" + cloud.Url()});
  // The blanks around the code do not prevent the pairing.
  EXPECT_EQ(wk.Cmd("pair", R"({"code":" ABCD-1234 "})"), R"({"ok":"Café Morgenrot"})");
  EXPECT_NE(wk.Cmd("status").find(R"("paired":true)"), std::string::npos);
  EXPECT_EQ(*store_->Load(sync::kTokenService, sync::kTokenAccount), "token-1");
  EXPECT_EQ(wk.Cmd("sync_now"),
            R"({"ok":{"categories":0,"items":0,"customers":0,"staff":0,"discounts":0,)"
            R"("config":0,"locations":0,"registers":0,"full":false,"cursor":""}})");
  // Saving a category puts one change in the queue: pending goes to 1, the push reports 1 sent,
  // and pending returns to 0.
  ASSERT_EQ(wk.Cmd("save_category", R"({"name":"Kaffee"})").rfind(R"({"ok":)", 0), 0u);
  EXPECT_NE(wk.Cmd("pos_state").find(R"("pending":1)"), std::string::npos);
  EXPECT_EQ(wk.Cmd("push_pending"), R"({"ok":1})");
  EXPECT_NE(wk.Cmd("pos_state").find(R"("pending":0)"), std::string::npos);
  EXPECT_EQ(wk.Cmd("unpair"), R"({"ok":null})");
  EXPECT_NE(wk.Cmd("status").find(R"("paired":false)"), std::string::npos);
  EXPECT_EQ(*store_->Load(sync::kTokenService, sync::kTokenAccount), std::nullopt);
  // Without a pairing the push is refused with a message.
  EXPECT_EQ(wk.Cmd("push_pending"), R"({"err":"Kasse ist nicht gekoppelt."})");
  // Every request but the pairing carried the token.
  Json log = cloud.Log();
  // Pairing, sync and push make three requests. Unpairing and the refused push after it reach the
  // cloud with none.
  ASSERT_EQ(log.size(), 3u);
  // Starts at 1 because entry 0 is the pairing itself, which has no token yet. Headers are name
  // and value pairs, so h[1] is the value.
  for (size_t i = 1; i < log.size(); ++i) {
    bool bearer = false;
    for (const auto& h : log[i]["headers"]) bearer = bearer || h[1] == "Bearer token-1";
    EXPECT_TRUE(bearer) << log[i].dump();
  }
}

}  // namespace
}  // namespace wk
