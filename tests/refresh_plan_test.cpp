// The page reloads its whole state after almost every action, so no query behind that
// reload may walk the sales history: each one must find its rows through an index.
// Every connection opened during the test gets a statement trace (an SQLite auto
// extension), the commands run through the dispatcher as the page calls them, and
// each traced statement is then explained by the query planner.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commands/lib.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

std::mutex g_mu;
std::set<std::string>* g_seen = nullptr;

int OnStatement(unsigned, void*, void* p, void*) {
  const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_seen && text) g_seen->insert(text);
  return 0;
}

int TraceConnection(sqlite3* db, const char**, const void*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, nullptr);
  return SQLITE_OK;
}

// Tables that grow with every sale, shift or journal entry.
const std::set<std::string> kHistoryTables = {
    "orders",     "order_items", "payments",  "shifts",       "cash_movements",
    "voucher_tx", "loyalty_tx",  "audit_log", "inventory_tx", "kds_tickets",
};

// The page's reload of a standalone register, in its order.
const char* const kRefreshCommands[] = {
    "status",      "menu",          "pos_state",    "get_printer",
    "shift_state", "list_printers", "get_settings", "print_queue_count",
};

class RefreshPlanTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceConnection));
  }
  void TearDown() override {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(TraceConnection));
    SaleTest::TearDown();
  }

  // The full-table scans of history tables in a statement's plan.
  std::vector<std::string> HistoryScans(const std::string& query) {
    std::vector<std::string> out;
    auto plan = sql::Stmt::Prepare(db_, "EXPLAIN QUERY PLAN " + query);
    if (!plan) return {"not explainable: " + plan.error()};
    for (;;) {
      auto row = plan->Step();
      if (!row || !*row) break;
      std::string detail = plan->Text(3);
      if (detail.rfind("SCAN ", 0) != 0) continue;
      std::string table = detail.substr(5, detail.find(' ', 5) - 5);
      if (kHistoryTables.count(table)) out.push_back(detail);
    }
    return out;
  }
};

TEST_F(RefreshPlanTest, EveryQueryOfThePagesReloadUsesAnIndex) {
  // An open shift: its totals are part of the reload.
  lib::Dispatch(app_, "open_shift", nlohmann::json{{"openingFloatCents", 10000}},
                [](const lib::Reply& r) { ASSERT_TRUE(r) << r.error(); });
  std::set<std::string> seen;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen = &seen;
  }
  for (const char* name : kRefreshCommands) {
    SCOPED_TRACE(name);
    bool answered = false;
    bool known = lib::Dispatch(app_, name, nlohmann::json::object(), [&](const lib::Reply& r) {
      answered = true;
      EXPECT_TRUE(r) << r.error();
    });
    EXPECT_TRUE(known);
    EXPECT_TRUE(answered);
  }
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen = nullptr;
  }

  int explained = 0;
  for (const auto& query : seen) {
    if (query.rfind("SELECT", 0) != 0 && query.rfind("WITH", 0) != 0) continue;
    SCOPED_TRACE(query);
    EXPECT_EQ(HistoryScans(query), std::vector<std::string>{});
    ++explained;
  }
  // The day figures, the receipt list and the shift totals are among them.
  EXPECT_GE(explained, 5);
}

}  // namespace
}  // namespace wk
