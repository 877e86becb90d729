/*
 * Keeps customers with their points balance and a journal of how points moved. The balance is a
 * column of the customer; each journal row holds one change and the balance after it, so both have
 * to be written in the same transaction. `UpsertCustomer` opens that transaction itself, while
 * `ApplyLoyalty` and `ReverseLoyalty` open none and rely on the booking or cancellation that calls
 * them. A reversal works from the journal rows of the sale, so it takes back what was really
 * booked and does not calculate the points anew.
 */
#include "sales/loyalty.h"

#include <algorithm>
#include <optional>

#include "base/clock.h"
#include "base/json.h"
#include "base/money.h"
#include "base/text.h"
#include "platform/uuid.h"
#include "store/audit.h"
#include "store/settings.h"
#include "store/tombstones.h"

namespace wk::loyalty {
namespace {

constexpr char kNotFound[] = "Kunde nicht gefunden.";
constexpr char kTooManyPoints[] = "Die Punktzahl ist zu groß.";

// Appends one journal row. Inside a booking or cancellation a failure fails it: points
// must never move without their row.
Status AddLoyaltyTx(sql::Db& db, std::string_view customer_id, std::string_view kind, int64_t delta,
                    int64_t points_after, const std::optional<std::string>& order_uuid) {
  // The row records whoever is set as current staff at this moment; with nobody set, the column
  // stays null.
  std::optional<std::string> staff = db::MetaGet(db, meta::kCurrentStaff);
  return sql::Run(db,
                  "INSERT INTO loyalty_tx (customer_id, kind, delta, points_after, order_uuid, at, "
                  "staff) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                  customer_id, kind, delta, points_after, order_uuid, UtcNow(), staff);
}

// Writes no journal row, so the caller has to add one. An id without a customer changes nothing
// and is no error, which is why callers read the balance first.
Status StoreBalance(sql::Db& db, std::string_view id, int64_t points) {
  return sql::Run(
      db, "UPDATE customers SET loyalty_points = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3",
      points, UtcNow(), id);
}

// A customer's balance; none when there is no such customer.
Result<std::optional<int64_t>> ReadBalance(sql::Db& db, std::string_view id) {
  // There are three outcomes to keep apart: a failed read is an error, a missing customer is a
  // success without a value, and otherwise the value is the balance.
  auto stmt = sql::Query(db, "SELECT loyalty_points FROM customers WHERE id = ?1", id);
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  if (!*row) return std::optional<int64_t>();
  if (!stmt->IsInt(0)) return Fail("Punktestand nicht lesbar.");
  return std::optional<int64_t>(stmt->Int(0));
}

struct Movement {  // one "earn" or "redeem" row of a sale
  std::string customer_id;
  int64_t delta = 0;
};

// Only these two kinds are movements of a sale; manual corrections and reversal rows are filtered
// out.
Result<std::vector<Movement>> ReadSaleMovements(sql::Db& db, std::string_view order_uuid) {
  auto stmt = sql::Query(db,
                         "SELECT customer_id, delta FROM loyalty_tx WHERE order_uuid = ?1 "
                         "AND kind IN ('earn', 'redeem') ORDER BY id",
                         order_uuid);
  if (!stmt) return Fail(stmt.error());
  // Unlike the customer list, one unreadable row fails everything here: skipping it would reverse
  // only part of the sale's points.
  return sql::AllRows(*stmt, "Storno nicht möglich: eine Punktebuchung des Bons ist nicht lesbar.",
                      [](const sql::Stmt& s) -> std::optional<Movement> {
                        if (!s.IsText(0) || !s.IsInt(1)) return std::nullopt;
                        return Movement{s.Text(0), s.Int(1)};
                      });
}

}  // namespace

Result<std::vector<Customer>> LoadCustomers(sql::Db& db) {
  auto stmt = sql::Query(db,
                         "SELECT id, name, phone, email, note, loyalty_points FROM customers "
                         "ORDER BY name COLLATE NOCASE, id");
  if (!stmt) return Fail(stmt.error());
  // The customer list leaves out customers it cannot read.
  return sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<Customer> {
    if (!(s.IsText(0) && s.IsText(1) && s.IsOptText(2) && s.IsOptText(3) && s.IsOptText(4) &&
          s.IsInt(5)))
      return std::nullopt;
    return Customer{s.Text(0), s.Text(1), s.OptText(2), s.OptText(3), s.OptText(4), s.Int(5)};
  });
}

Result<std::string> UpsertCustomer(sql::Db& db, const std::optional<std::string>& id,
                                   std::string_view name, std::string_view phone,
                                   std::string_view email, std::string_view note,
                                   int64_t loyalty_points) {
  std::string clean_name = Trim(name);
  if (clean_name.empty()) return Fail("Der Kundenname darf nicht leer sein.");
  // A negative entry is stored as 0, so a manual change cannot push a balance below zero.
  int64_t points = std::max<int64_t>(loyalty_points, 0);
  auto clean_phone = TrimOrNone(phone);
  auto clean_email = TrimOrNone(email);
  auto clean_note = TrimOrNone(note);

  // The balance and its journal row are written together or not at all.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  if (!id) {
    std::string new_id = NewUuid();
    Status inserted = sql::Run(
        db,
        "INSERT INTO customers (id, name, phone, email, note, loyalty_points, updated_at, dirty, "
        "made_here) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, 1)",
        new_id, clean_name, clean_phone, clean_email, clean_note, points, UtcNow());
    if (!inserted) return Fail("Kunde nicht anlegbar: " + inserted.error());
    // A new customer starts from 0, so the change equals the balance. With 0 points nothing has
    // moved and no row is written.
    if (points > 0) {
      if (Status s = AddLoyaltyTx(db, new_id, "korrektur", points, points, std::nullopt); !s)
        return Fail(s.error());
    }
    if (Status s = tx->Commit(); !s) return Fail(s.error());
    return new_id;
  }

  // Read inside the transaction, so no other writer can change the old balance before the
  // difference to it is journaled.
  auto old = ReadBalance(db, *id);
  if (!old || !*old) return Fail(kNotFound);
  int64_t old_points = **old;
  Status updated = sql::Run(
      db,
      "UPDATE customers SET name = ?1, phone = ?2, email = ?3, note = ?4, loyalty_points = ?5, "
      "updated_at = ?6, dirty = 1 WHERE id = ?7",
      clean_name, clean_phone, clean_email, clean_note, points, UtcNow(), *id);
  if (!updated) return Fail(updated.error());
  bool changed = points != old_points;
  if (changed) {
    // The change is the new balance plus the negated old one: from 120 to 100 it is 100 + (-120) =
    // -20. Both steps can overflow and then give no value; returning before the commit keeps the
    // update from standing without its row.
    auto minus_old = MulCents(old_points, -1);
    auto delta = minus_old ? AddCents(points, *minus_old) : std::nullopt;
    if (!delta) return Fail(kTooManyPoints);
    if (Status s = AddLoyaltyTx(db, *id, "korrektur", *delta, points, std::nullopt); !s)
      return Fail(s.error());
  }
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  // Logged after the commit, so the audit entry names only a correction that took effect.
  if (changed)
    audit::LogAudit(db, "punkte_korrektur",
                    clean_name + ": " + std::to_string(old_points) + " → " +
                        std::to_string(points) + " Punkte");
  return *id;
}

Status RemoveCustomer(sql::Db& db, std::string_view id) {
  // Only the customer row is deleted by this statement; `ReverseLoyalty` can still add journal
  // rows for a customer who is gone.
  return tombstones::Delete(db, "customer", id, [&]() -> Status {
    return sql::Run(db, "DELETE FROM customers WHERE id = ?1", id);
  });
}

bool LoyaltyIsEnabled(sql::Db& db) { return db::ReadFlag(db, meta::kLoyaltyEnabled); }

// Redeeming comes before earning, so a sale cannot be paid with the points it brings itself. With
// a balance of 250, 200 points redeemed and a base of 1250 cents, the rows are -200 leaving 50 and
// +12 leaving 62, and 62 is stored.
Status ApplyLoyalty(sql::Db& db, std::string_view customer_id, int64_t redeem_points,
                    int64_t base_cents, std::string_view order_uuid) {
  auto read = ReadBalance(db, customer_id);
  if (!read || !*read) return Fail(kNotFound);
  int64_t balance = **read;
  std::optional<std::string> order(order_uuid);
  // Redeeming does not ask whether the program is switched on; only earning does.
  if (redeem_points > 0) {
    if (redeem_points % kPointsPerBlock != 0)
      return Fail("Punkte nur in vollen 100er-Blöcken einlösbar.");
    if (balance < redeem_points)
      return Fail("Nicht genug Punkte — der Kunde hat " + std::to_string(balance) + ".");
    balance -= redeem_points;
    if (Status s = AddLoyaltyTx(db, customer_id, "redeem", -redeem_points, balance, order); !s)
      return s;
  }
  // A base below 100 cents would earn 0 points, so no row is written for it.
  if (base_cents >= 100 && LoyaltyIsEnabled(db)) {
    // One point for each full 100 cents; the rest is dropped.
    int64_t earned = base_cents / 100;
    auto after = AddCents(balance, earned);
    if (!after) return Fail(kTooManyPoints);
    balance = *after;
    if (Status s = AddLoyaltyTx(db, customer_id, "earn", earned, balance, order); !s) return s;
  }
  // The balance is stored once, after both rows, so it matches the `points_after` of the last one.
  return StoreBalance(db, customer_id, balance);
}

Status ReverseLoyalty(sql::Db& db, std::string_view cancelled_uuid, std::string_view counter_uuid) {
  auto movements = ReadSaleMovements(db, cancelled_uuid);
  if (!movements) return Fail(movements.error());
  std::optional<std::string> counter(counter_uuid);
  // The balance is read anew for each movement, because a sale that redeemed and earned has two
  // rows for one customer and the second must build on the first. From 62, taking back -200 and
  // +12 gives 262 and then 250.
  for (const auto& m : *movements) {
    auto negated = MulCents(m.delta, -1);
    if (!negated) return Fail(kTooManyPoints);
    auto balance = ReadBalance(db, m.customer_id);
    if (!balance) return Fail(balance.error());
    int64_t after = 0;
    // A deleted customer is not recreated; the journal still records the reversal.
    if (*balance) {
      auto sum = AddCents(**balance, *negated);
      if (!sum) return Fail(kTooManyPoints);
      // Points from the sale may be spent already: with 20 left and 50 to take back, the balance
      // stops at 0 while the row still records -50.
      after = std::max<int64_t>(*sum, 0);
      if (Status s = StoreBalance(db, m.customer_id, after); !s) return s;
    }
    // These rows carry the counter booking's id and a kind of their own, so `ReadSaleMovements`
    // does not take them for movements of a sale. For a deleted customer the recorded balance is
    // 0.
    if (Status s = AddLoyaltyTx(db, m.customer_id, "storno", *negated, after, counter); !s)
      return s;
  }
  return Ok();
}

Json ToJson(const Customer& c) {
  return Json{{"id", c.id},       {"name", c.name}, {"phone", c.phone},
              {"email", c.email}, {"note", c.note}, {"loyalty_points", c.loyalty_points}};
}

}  // namespace wk::loyalty
