/*
 * Checks how the device token is loaded, stored and deleted when the secret store and the
 * sync_meta table disagree or fail. The token belongs in the store, while the venue that makes it
 * valid is a row in the database. Loading is not a plain read: it can remove a token without a
 * venue or move one from an older row into the store. The tests therefore set up both places, call
 * sync::LoadDeviceToken and then look at what it left behind as well as at its answer.
 */
#include "cloud/sync.h"

#include <gtest/gtest.h>

#include "store/settings.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

class DeviceTokenTest : public test::RegisterTest {
 protected:
  bool StoreHas() { return secrets_.Has(sync::kTokenService, sync::kTokenAccount); }
  // Reads the store directly, since loading through sync could change it. The result is
  // dereferenced unchecked, so fail_load must be off; an empty optional means no entry, which
  // differs from an entry holding "".
  std::optional<std::string> Stored() {
    return *secrets_.Load(sync::kTokenService, sync::kTokenAccount);
  }
};

TEST_F(DeviceTokenTest, PairingStates) {
  const struct {
    const char* name;
    std::optional<std::string> credential;
    std::optional<std::string> venue;
    std::optional<std::string> legacy_row;
    // If the move into the store fails, the old token is still the answer and its row stays, so
    // the token is not lost.
    bool store_fails;
    std::optional<std::string> answer;
    std::optional<std::string> credential_after;
    bool legacy_row_after;
  } kCases[] = {
      {"not paired", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt,
       false},
      {"paired", "tok", "v1", std::nullopt, false, "tok", "tok", false},
      {"token without venue is removed", "tok", std::nullopt, std::nullopt, false, std::nullopt,
       std::nullopt, false},
      {"venue only", std::nullopt, "v1", std::nullopt, false, std::nullopt, std::nullopt, false},
      {"empty venue counts as present", "tok", "", std::nullopt, false, "tok", "tok", false},
      {"older layout moves in", std::nullopt, "v1", "old", false, "old", "old", false},
      {"older layout, store fails", std::nullopt, "v1", "old", true, "old", std::nullopt, true},
      {"older layout without venue is dropped", std::nullopt, std::nullopt, "old", false,
       std::nullopt, std::nullopt, false},
      {"empty credential falls back to the row", "", "v1", "old", false, "old", "old", false},
      {"empty credential, no row", "", "v1", std::nullopt, false, std::nullopt, "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    sql::Db db = Open();
    ASSERT_TRUE(db.Exec("DELETE FROM sync_meta"));
    (void)secrets_.Remove(sync::kTokenService, sync::kTokenAccount);
    if (c.credential) {
      ASSERT_TRUE(secrets_.Store(sync::kTokenService, sync::kTokenAccount, *c.credential));
    }
    if (c.venue) {
      ASSERT_TRUE(db::MetaSet(db, "venue_id", *c.venue));
    }
    if (c.legacy_row) {
      ASSERT_TRUE(db::MetaSet(db, "device_token", *c.legacy_row));
    }
    // Switched on only after the set-up, whose own Store call has to succeed, and off again before
    // the next case.
    secrets_.fail_store = c.store_fails;
    EXPECT_EQ(sync::LoadDeviceToken(db, &secrets_), c.answer);
    secrets_.fail_store = false;
    EXPECT_EQ(Stored(), c.credential_after);
    EXPECT_EQ(db::MetaGet(db, "device_token").has_value(), c.legacy_row_after);
  }
}

// A venue that cannot be read is unknown, not absent: neither the credential nor the older
// layout's row is deleted, and the row is not moved on a guess either.
TEST_F(DeviceTokenTest, UnreadableVenueDoesNotUnpair) {
  const struct {
    const char* name;
    bool credential;  // else the older layout's row
    const char* breaks;
  } kCases[] = {
      {"credential, venue not text", true,
       "UPDATE sync_meta SET value = X'00' WHERE key = 'venue_id'"},
      {"older row, venue not text", false,
       "UPDATE sync_meta SET value = X'00' WHERE key = 'venue_id'"},
      {"credential, no table (last)", true, "DROP TABLE sync_meta"},
  };
  // One connection serves all cases, and the last one drops the table that the others clear and
  // fill. A case added after it would fail in its set-up.
  sql::Db db = Open();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    (void)secrets_.Remove(sync::kTokenService, sync::kTokenAccount);
    ASSERT_TRUE(db.Exec("DELETE FROM sync_meta"));
    ASSERT_TRUE(db::MetaSet(db, "venue_id", "v1"));
    if (c.credential) {
      ASSERT_TRUE(secrets_.Store(sync::kTokenService, sync::kTokenAccount, "tok"));
    } else {
      ASSERT_TRUE(db::MetaSet(db, "device_token", "old"));
    }
    // The venue is written properly first so that the UPDATE finds a row; X'00' then turns its
    // value into a blob.
    ASSERT_TRUE(db.Exec(c.breaks));
    EXPECT_EQ(sync::LoadDeviceToken(db, &secrets_), std::nullopt);
    // Covers both directions: an existing credential is kept, and the older row's token is not
    // copied into the store.
    EXPECT_EQ(StoreHas(), c.credential);
    if (!c.credential) {
      EXPECT_EQ(db::MetaGet(db, "device_token"), "old");
    }
  }
}

TEST_F(DeviceTokenTest, UnreachableStoreMeansNoTokenAndStoringFailsClearly) {
  sql::Db db = Open();
  // With a venue present, the missing token can only be due to the store.
  ASSERT_TRUE(db::MetaSet(db, "venue_id", "v1"));
  secrets_.fail_load = true;
  EXPECT_EQ(sync::LoadDeviceToken(db, &secrets_), std::nullopt);
  secrets_.fail_store = true;
  auto s = sync::StoreDeviceToken(&secrets_, "t");
  ASSERT_FALSE(s);
  // Searching backwards from position 0 tests for the prefix alone; the text after it is left
  // open.
  EXPECT_EQ(s.error().rfind("Token nicht speicherbar: ", 0), 0u);
  sync::DeleteDeviceToken(&secrets_);  // reports nothing
}

}  // namespace
}  // namespace wk
