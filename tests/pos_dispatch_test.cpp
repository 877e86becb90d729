// The sales commands through the dispatcher in process, as the sanitizer run sees them.
#include <gtest/gtest.h>

#include "cloud/sync.h"
#include "commands/lib.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

class PosDispatchTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("kaffee", "Kaffee", 250);
    AddItem("pizza", "Pizza", 900);
  }
};

// pos_state adds the upload counts of other records; master data only counts when paired.
TEST_F(PosDispatchTest, PendingCountsOtherRecordsToo) {
  Sql("INSERT INTO orders (client_uuid, receipt_no, sold_at, synced) VALUES"
      " ('o1', 'K-1', '2026-01-01T00:00:00+00:00', 0), ('o2', 'K-2', '2026-01-01T00:00:01+00:00', "
      "1);"
      "INSERT INTO shifts (client_uuid, opened_at, closed_at, synced) VALUES"
      " ('s1', 'a', 'b', 0), ('s2', 'a', NULL, 0), ('s3', 'a', 'b', 1);"
      "INSERT INTO cash_movements (client_uuid, shift_uuid, created_at, synced) VALUES"
      " ('c1', 's1', 'a', 0), ('c2', 's1', 'a', 1);"
      "UPDATE items SET dirty = 1 WHERE id = 'kaffee';"
      "INSERT INTO customers (id, name, dirty) VALUES ('k', 'K', 1);"
      "INSERT INTO sync_tombstones (entity, id, at) VALUES ('item', 'x', 'a');");
  EXPECT_EQ(sync::UnsyncedShiftCounts(db_), 2);
  EXPECT_EQ(sync::DirtyCounts(db_), 3);
  auto pending = [&] {
    std::string out;
    bool known =
        lib::Dispatch(app_, "pos_state", nlohmann::json::object(), [&](const lib::Reply& r) {
          out = r ? std::to_string(nlohmann::json::parse(*r)["pending"].get<int64_t>()) : r.error();
        });
    EXPECT_TRUE(known);
    return out;
  };
  EXPECT_EQ(pending(), "3");
  Meta("venue_id", "v1");
  ASSERT_TRUE(secrets_.Store(sync::kTokenService, sync::kTokenAccount, "token"));
  EXPECT_EQ(pending(), "6");
  Sql("DROP TABLE ingredients");  // a failed count counts 0
  EXPECT_EQ(sync::DirtyCounts(db_), 3);
}

}  // namespace
}  // namespace wk
