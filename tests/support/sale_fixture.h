// A register with a small menu written straight into its tables, and row readers.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sales/pos.h"
#include "store/sql.h"
#include "support/temp_dir.h"

namespace wk::test {

// The helpers share db_, the one connection SetUp opens. Rows are inserted directly, so a test
// picks ids, prices and balances itself. An ASSERT inside a void helper ends that helper, not the
// test that called it.
class SaleTest : public RegisterTest {
 protected:
  void SetUp() override {
    // The base step comes first: it points XDG_DATA_HOME at the temporary folder and gives app_
    // its credential store before Open() uses app_.
    RegisterTest::SetUp();
    db_ = Open();
  }

  void Sql(const std::string& sql) {
    // One string may hold several statements parted by semicolons; the failing text is printed
    // with the error.
    Status s = db_.Exec(sql);
    ASSERT_TRUE(s) << s.error() << "\n" << sql;
  }
  int64_t Int(const std::string& query) {
    auto n = sql::QueryInt(db_, query);
    EXPECT_TRUE(n) << n.error() << "\n" << query;
    // After a failed query the failure is already recorded; -999 just gives the caller's
    // comparison something to work with.
    return n.value_or(-999);
  }
  // Column 0 of every row, as text ("NULL" for NULL), joined by "|".
  std::string Rows(const std::string& query) {
    auto stmt = sql::Stmt::Prepare(db_, query);
    EXPECT_TRUE(stmt) << stmt.error() << "\n" << query;
    // ASSERT needs a void function, so a failed prepare is recorded and then left by hand.
    if (!stmt) return "<error>";
    std::string out;
    // Rows "a", NULL and "b" give "a|NULL|b". No rows give "", the same as one row with an empty
    // text.
    for (bool first = true;; first = false) {
      auto row = stmt->Step();
      EXPECT_TRUE(row) << row.error();
      // Two layers: the result itself is false on an error, the value inside it is false after the
      // last row.
      if (!row || !*row) break;
      if (!first) out += "|";
      out += stmt->IsNull(0) ? "NULL" : stmt->Text(0);
    }
    return out;
  }
  void Meta(const std::string& key, const std::string& value);

  // A menu item; `takeaway` NULL when absent.
  void AddItem(const std::string& id, const std::string& name, int64_t price, int64_t tax = 19,
               std::optional<int64_t> takeaway = std::nullopt) {
    // The item goes into category 'c1', which this helper does not create.
    auto stmt = sql::Stmt::Prepare(
        db_,
        "INSERT INTO items (id, category_id, name, price_cents, tax_rate, takeaway_tax_rate) "
        "VALUES (?1, 'c1', ?2, ?3, ?4, ?5)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(
        stmt->Bind(1, id).Bind(2, name).Bind(3, price).Bind(4, tax).Bind(5, takeaway).Run());
  }
  void AddGroup(const std::string& id, const std::string& item_id, const std::string& kind,
                bool required = false) {
    // ?1 appears twice in the statement, so the group's id also serves as its name.
    auto stmt = sql::Stmt::Prepare(db_,
                                   "INSERT INTO option_groups (id, item_id, name, kind, required) "
                                   "VALUES (?1, ?2, ?1, ?3, ?4)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->Bind(1, id).Bind(2, item_id).Bind(3, kind).Bind(4, required).Run());
  }
  void AddOption(const std::string& id, const std::string& group_id, const std::string& name,
                 int64_t delta) {
    auto stmt = sql::Stmt::Prepare(
        db_, "INSERT INTO options (id, group_id, name, price_delta_cents) VALUES (?1, ?2, ?3, ?4)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->Bind(1, id).Bind(2, group_id).Bind(3, name).Bind(4, delta).Run());
  }
  void AddCustomer(const std::string& id, const std::string& name, int64_t points) {
    auto stmt = sql::Stmt::Prepare(
        db_, "INSERT INTO customers (id, name, loyalty_points) VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->Bind(1, id).Bind(2, name).Bind(3, points).Run());
  }
  void AddVoucher(const std::string& id, const std::string& code, int64_t initial, int64_t balance,
                  bool blocked = false) {
    auto stmt = sql::Stmt::Prepare(
        db_,
        "INSERT INTO vouchers (id, code, initial_cents, balance_cents, created_at, voided_at) "
        "VALUES (?1, ?2, ?3, ?4, '2026-01-01T10:00:00+00:00', ?5)");
    ASSERT_TRUE(stmt);
    // Left empty it is bound as NULL, a voucher that is not voided; a blocked one gets a time one
    // day after its creation.
    std::optional<std::string> voided;
    if (blocked) voided = "2026-01-02T10:00:00+00:00";
    ASSERT_TRUE(
        stmt->Bind(1, id).Bind(2, code).Bind(3, initial).Bind(4, balance).Bind(5, voided).Run());
  }

  // The fields are method, amount, cash given and voucher code; the code stays empty except for
  // vouchers.
  static pos::PaymentIn Cash(int64_t amount, int64_t given = 0) {
    return {"cash", amount, given, {}};
  }
  static pos::PaymentIn Card(int64_t amount) { return {"card", amount, 0, {}}; }
  static pos::PaymentIn Voucher(int64_t amount, const std::string& code) {
    return {"voucher", amount, 0, code};
  }
  // All terms other than the payments keep their defaults.
  static pos::OrderTerms Paid(std::vector<pos::PaymentIn> payments) {
    pos::OrderTerms t;
    t.payments = std::move(payments);
    return t;
  }
  // Books lines of (item id, qty) through the sale booking.
  Result<pos::OrderSummary> Book(const std::vector<pos::TicketLine>& lines,
                                 const pos::OrderTerms& terms) {
    return pos::BookSale(db_, lines, terms);
  }
  // Everything that bookings write, to show that a refused one wrote nothing.
  std::string Footprint() {
    // Nine figures joined by "/": five row counts, two sums and two counters. In SQL, joining with
    // NULL makes the whole text NULL, so an empty sum becomes 0 and an absent counter "-". With
    // empty tables and no counters the result is "0/0/0/0/0/0/0/-/-".
    return Rows(
        "SELECT (SELECT COUNT(*) FROM orders) || '/' || (SELECT COUNT(*) FROM order_items) || '/' "
        "|| (SELECT COUNT(*) FROM payments) || '/' || (SELECT COUNT(*) FROM voucher_tx) || '/' "
        "|| (SELECT COUNT(*) FROM loyalty_tx) || '/' || (SELECT COALESCE(SUM(balance_cents), 0) "
        "FROM vouchers) || '/' || (SELECT COALESCE(SUM(loyalty_points), 0) FROM customers) || '/' "
        "|| COALESCE((SELECT value FROM sync_meta WHERE key = 'receipt_counter'), '-') || '/' "
        "|| COALESCE((SELECT value FROM sync_meta WHERE key = 'training_counter'), '-')");
  }

  // A member of the derived class is destroyed before those of the base, so this handle is gone
  // before dir_ deletes the folder.
  sql::Db db_;
};

}  // namespace wk::test
