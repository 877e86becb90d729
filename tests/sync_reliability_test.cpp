// A register that books, cancels, moves cash and edits its menu while an unreliable cloud
// drops, refuses, delays and half-acknowledges its uploads, and pulls back the cloud's
// state in between. Once the faults stop, everything must have arrived exactly once and
// no local edit may have been lost. WK_RELIABILITY_OPS sets the number of operations
// (a few thousand by default), WK_RELIABILITY_SEED the random seed.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "base/clock.h"
#include "base/json.h"
#include "menu/master.h"
#include "shifts/shift.h"
#include "support/cloud_register.h"

namespace wk {
namespace {

int EnvInt(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}

// The faults of one request; "state" lets the stateful cloud answer.
const Json kFaults[] = {
    {{"kind", "close"}},
    {{"status", 500}, {"body", "{}"}},
    {{"status", 503}, {"reason", "Wartung"}},
    {{"kind", "broken_body"}, {"status", 200}, {"body", R"({"acked":[)"}},
    {{"kind", "state"}, {"delay_ms", 15}},
    {{"kind", "state"}, {"ack", "twice"}},
    {{"kind", "state"}, {"ack", "none"}},
    {{"kind", "state"}, {"ack", "lost"}},
    {{"kind", "state"}, {"ack", "first_half"}},
    {{"kind", "state"}},
};

class SyncReliabilityTest : public test::CloudRegisterTest {
 protected:
  struct Counts {
    int sales = 0, cancellations = 0, cash_movements = 0, shifts_closed = 0, edits = 0,
        new_items = 0, deletions = 0;
  };

  // The cloud's records of one type, by clientUuid.
  std::map<std::string, Json> CloudRecords(const Json& all, const std::string& type) {
    std::map<std::string, Json> out;
    for (const auto& [uuid, seen] : all.items())
      if (seen["record"]["type"] == type) out[uuid] = seen["record"];
    return out;
  }
  std::set<std::string> Local(const std::string& query) {
    std::set<std::string> out;
    std::string rows = Rows(query);
    for (size_t start = 0; !rows.empty();) {
      size_t bar = rows.find('|', start);
      out.insert(rows.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    return out;
  }
  template <class M>
  static std::set<std::string> Keys(const M& m) {
    std::set<std::string> out;
    for (const auto& [k, v] : m) out.insert(k);
    return out;
  }
};

TEST_F(SyncReliabilityTest, EverythingArrivesOnceAndNoLocalEditIsLost) {
  const int ops = EnvInt("WK_RELIABILITY_OPS", 2500);
  const unsigned seed = static_cast<unsigned>(EnvInt("WK_RELIABILITY_SEED", 20261217));
  std::mt19937 rng(seed);
  PairDirectly();
  cloud_.State({{"pull_from_records", true}});

  auto cat = master::UpsertCategory(db_, std::nullopt, "Getränke");
  ASSERT_TRUE(cat) << cat.error();
  std::map<std::string, std::pair<std::string, int64_t>> menu;  // id -> (name, price)
  std::set<std::string> deleted;
  auto new_item = [&](int n) {
    master::ItemInput in;
    in.category_id = *cat;
    in.name = "Artikel " + std::to_string(n);
    in.terms.price_cents = 100 + n;
    auto id = master::UpsertItem(db_, in);
    ASSERT_TRUE(id) << id.error();
    menu[*id] = {in.name, in.terms.price_cents};
  };
  for (int i = 0; i < 5; ++i) new_item(i);
  ASSERT_TRUE(shift::StartShift(db_, 10000, UtcNow()));

  // The uploads and pulls run beside the register, as the window's background tasks do.
  std::atomic<bool> stop{false};
  std::atomic<int> pushes{0}, pulls{0}, failed{0};
  std::thread uploader([&] {
    std::mt19937 frng(seed + 1);
    while (!stop) {
      cloud_.Script(Json::array({kFaults[frng() % std::size(kFaults)]}));
      bool pull = frng() % 4 == 0;
      bool ok = pull ? sync::SyncNow(app_).ok() : sync::PushPending(app_).ok();
      ++(pull ? pulls : pushes);
      if (!ok) ++failed;
    }
  });

  Counts n;
  std::vector<std::string> sales;
  std::set<std::string> cancelled;
  for (int op = 0; op < ops; ++op) {
    // A till is not a tight loop: short pauses let the background tasks reach the database.
    if (op % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<std::string> ids;
    for (const auto& [id, v] : menu) ids.push_back(id);
    const std::string& pick = ids[rng() % ids.size()];
    int kind = static_cast<int>(rng() % 100);
    if (kind < 40) {
      int64_t qty = 1 + static_cast<int64_t>(rng() % 3);
      auto sale = Book({{pick, qty, {}, 1}}, Paid({Card(menu[pick].second * qty)}));
      ASSERT_TRUE(sale) << sale.error();
      sales.push_back(sale->client_uuid);
      ++n.sales;
    } else if (kind < 48 && !sales.empty()) {
      const std::string& uuid = sales[rng() % sales.size()];
      if (!cancelled.insert(uuid).second) continue;
      auto storno = pos::BookStorno(db_, uuid);
      ASSERT_TRUE(storno) << storno.error();
      ++n.cancellations;
    } else if (kind < 58) {
      ASSERT_TRUE(
          shift::BookCashMovement(db_, rng() % 2 ? "in" : "out", 100 + op, "Bank", UtcNow()));
      ++n.cash_movements;
    } else if (kind < 60) {
      auto z = shift::FinishShift(db_, {}, UtcNow());
      ASSERT_TRUE(z) << z.error();
      ASSERT_TRUE(shift::StartShift(db_, 5000, UtcNow()));
      ++n.shifts_closed;
    } else if (kind < 92) {
      master::ItemInput in;
      in.id = pick;
      in.category_id = *cat;
      in.name = "Artikel " + std::to_string(op);
      in.terms.price_cents = menu[pick].second;
      auto id = master::UpsertItem(db_, in);
      ASSERT_TRUE(id) << id.error();
      menu[pick].first = in.name;
      ++n.edits;
    } else if (kind < 97 || menu.size() < 3) {
      new_item(op);
      ++n.new_items;
    } else {
      ASSERT_TRUE(master::RemoveItem(db_, pick));
      menu.erase(pick);
      deleted.insert(pick);
      ++n.deletions;
    }
  }
  stop = true;
  uploader.join();
  // A fault scripted for a run that sent nothing would still be waiting.
  cloud_.Unscript();

  // The faults stop: the backlog drains and one more pull brings the cloud's state.
  int drain = 0;
  for (; drain < 100; ++drain) {
    auto r = sync::PushPending(app_);
    ASSERT_TRUE(r) << r.error();
    if (*r == 0) break;
  }
  ASSERT_TRUE(sync::SyncNow(app_));

  EXPECT_EQ(*sync::StrictUnsyncedBookings(db_), 0);
  EXPECT_EQ(*sync::StrictDirtyCounts(db_), 0);
  Json all = cloud_.Records();
  auto orders = CloudRecords(all, "order");
  EXPECT_EQ(Keys(orders), Local("SELECT client_uuid FROM orders ORDER BY client_uuid"));
  for (const auto& [uuid, rec] : orders) {
    SCOPED_TRACE(uuid);
    EXPECT_EQ(rec["totalCents"].get<int64_t>(),
              Int("SELECT total_cents FROM orders WHERE client_uuid = '" + uuid + "'"));
  }
  EXPECT_EQ(Keys(CloudRecords(all, "shift")),
            Local("SELECT client_uuid FROM shifts WHERE closed_at IS NOT NULL ORDER BY 1"));
  EXPECT_EQ(Keys(CloudRecords(all, "cash_movement")),
            Local("SELECT client_uuid FROM cash_movements ORDER BY client_uuid"));
  // Every item holds its last local edit, here and in the cloud; deleted ones stay gone.
  auto cloud_items = CloudRecords(all, "master");
  for (const auto& [id, v] : menu) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Rows("SELECT name FROM items WHERE id = '" + id + "'"), v.first);
    EXPECT_EQ(cloud_items[id]["data"]["name"], v.first);
  }
  for (const auto& id : deleted) {
    EXPECT_EQ(Int("SELECT COUNT(*) FROM items WHERE id = '" + id + "'"), 0);
    EXPECT_EQ(cloud_items[id]["deleted"], 1);
  }
  std::printf(
      "[ reliability ] seed %u: %d operations (%d sales, %d cancellations, %d cash movements, "
      "%d shifts closed, %d item edits, %d new items, %d deletions); %d pushes and %d pulls "
      "under faults, %d of them failed; %d pushes to drain; %zu records in the cloud\n",
      seed, ops, n.sales, n.cancellations, n.cash_movements, n.shifts_closed, n.edits, n.new_items,
      n.deletions, pushes.load(), pulls.load(), failed.load(), drain + 1, all.size());
}

}  // namespace
}  // namespace wk
