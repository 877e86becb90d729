#include "shifts/shift.h"

#include "base/json.h"
#include "base/money.h"
#include "base/text.h"
#include "inventory/inventory.h"
#include "platform/uuid.h"
#include "sales/pos.h"
#include "sales/voucher.h"
#include "store/audit.h"
#include "store/settings.h"
#include "tables/tabs.h"

namespace wk::shift {
namespace {

constexpr char kNoShift[] = "Keine Schicht geöffnet.";
constexpr size_t kReasonChars = 120;

// ---- totals ----

// The totals read from the shift's orders and movements; each query binds the shift id as ?1.
constexpr const char* kTotalQueries[] = {
    "SELECT COUNT(*) FROM orders WHERE shift_uuid = ?1 AND storno_of IS NULL",
    "SELECT COALESCE(SUM(total_cents),0) FROM orders WHERE shift_uuid = ?1",
    "SELECT COALESCE(SUM(tip_cents),0) FROM orders WHERE shift_uuid = ?1",
    "SELECT COALESCE(SUM(discount_cents),0) FROM orders WHERE shift_uuid = ?1",
    "SELECT COUNT(*) FROM orders WHERE shift_uuid = ?1 AND storno_of IS NOT NULL",
    "SELECT COALESCE(SUM(total_cents),0) FROM orders WHERE shift_uuid = ?1 AND storno_of IS NOT "
    "NULL",
    "SELECT COALESCE(SUM(amount_cents),0) FROM cash_movements WHERE shift_uuid = ?1",
};

// Cash, card and voucher in one pass. Looking each order's payments up by its random id
// would touch one index page per order, spread over the whole history; instead the
// payments are read as the range they were appended in. An order and its payments are
// written together and never deleted, so no payment of the shift lies below the first
// payment of the shift's earliest order that has one.
constexpr char kPaymentTotals[] =
    "SELECT COALESCE(SUM(CASE WHEN p.method = 'cash' THEN p.amount_cents END),0), "
    "COALESCE(SUM(CASE WHEN p.method = 'card' THEN p.amount_cents END),0), "
    "COALESCE(SUM(CASE WHEN p.method = 'voucher' THEN p.amount_cents END),0) "
    "FROM payments p "
    "WHERE p.id >= (SELECT f.id FROM orders o JOIN payments f ON f.order_uuid = o.client_uuid "
    "  WHERE o.shift_uuid = ?1 ORDER BY o.rowid, f.id LIMIT 1) "
    "AND +p.order_uuid IN (SELECT client_uuid FROM orders WHERE shift_uuid = ?1)";

// The totals; a figure whose query fails counts 0, and the first failure's message is
// kept for the caller that must not store such a figure.
ShiftTotals CollectShiftTotals(sql::Db& db, std::string_view shift_uuid,
                               std::optional<std::string>& failure) {
  auto note = [&](const std::string& error) {
    if (!failure) failure = error;
  };
  ShiftTotals t;
  int64_t* fields[] = {&t.sales_count,          &t.sales_total_cents, &t.tip_total_cents,
                       &t.discount_total_cents, &t.storno_count,      &t.storno_total_cents,
                       &t.movements_cents};
  static_assert(std::size(kTotalQueries) == std::size(fields));
  for (size_t i = 0; i < std::size(fields); ++i) {
    auto n = sql::QueryInt(db, kTotalQueries[i], shift_uuid);
    if (!n) {
      note(n.error());
      continue;
    }
    *fields[i] = *n;
  }
  auto pay = sql::Stmt::Prepare(db, kPaymentTotals);
  if (!pay) {
    note(pay.error());
    return t;
  }
  pay->Bind(1, shift_uuid);
  auto row = pay->Step();
  if (!row) {
    note(row.error());
    return t;
  }
  if (!*row) {
    note("keine Zeile");
    return t;
  }
  int64_t* by_method[] = {&t.cash_total_cents, &t.card_total_cents, &t.voucher_total_cents};
  for (int i = 0; i < 3; ++i) {
    if (pay->IsInt(i))
      *by_method[i] = pay->Int(i);
    else
      note("keine Zeile");
  }
  return t;
}

// Opening float + cash payments + movements.
Result<int64_t> ExpectedCash(int64_t opening_float_cents, const ShiftTotals& t) {
  auto with_cash = AddCents(opening_float_cents, t.cash_total_cents);
  auto expected = with_cash ? AddCents(*with_cash, t.movements_cents) : std::nullopt;
  if (!expected) return Fail(kAmountTooLarge);
  return *expected;
}

// ---- report figures ----

report::ReportHead ReadReportHead(sql::Db& db) {
  return report::ReportHead{db::ReadText(db, meta::kVenueName),
                            db::ReadText(db, meta::kRegisterName), db::ReceiptWidthMm(db)};
}

// What both reports show below their head; a figure whose query fails prints as none.
report::ShiftBody ReadShiftBody(sql::Db& db, std::string_view shift_uuid,
                                int64_t opening_float_cents, const ShiftTotals& totals,
                                int64_t expected_cents) {
  report::ShiftBody b;
  b.totals = totals;
  b.opening_float_cents = opening_float_cents;
  b.expected_cents = expected_cents;
  b.voucher_sales_cents = voucher::VoucherSalesInShift(db, shift_uuid).value_or(0);
  b.goods_cost_cents = inventory::ShiftGoodsCost(db, shift_uuid).value_or(0);
  b.open_tabs = tabs::CountOpenTabs(db);
  return b;
}

// ---- writes of the close ----

// The Z number after the stored counter (1 when it is missing or not a number), stored.
Result<int64_t> AdvanceZCounter(sql::Db& db) {
  int64_t next = 1;
  if (auto last = db::ReadNumber(db, meta::kZCounter)) {
    auto n = AddCents(*last, 1);
    if (!n) return Fail("Der Z-Zähler kann nicht weiterzählen.");
    next = *n;
  }
  if (Status s = db::MetaSet(db, meta::kZCounter, std::to_string(next)); !s) return Fail(s.error());
  return next;
}

Status StoreClose(sql::Db& db, std::string_view shift_uuid, const report::ZReport& z,
                  const ShiftTotals& t, const std::string& counting_json) {
  Status s =
      sql::Run(db,
               "UPDATE shifts SET closed_at = ?1, counted_cents = ?2, expected_cents = ?3, "
               "diff_cents = ?4, sales_total_cents = ?5, sales_count = ?6, cash_total_cents = ?7, "
               "card_total_cents = ?8, tip_total_cents = ?9, discount_total_cents = ?10, "
               "storno_count = ?11, storno_total_cents = ?12, counting_json = ?13, z_number = ?14, "
               "synced = 0 WHERE client_uuid = ?15",
               z.closed_at, z.cash.counted_cents, z.cash.expected_cents, z.cash.diff_cents,
               t.sales_total_cents, t.sales_count, t.cash_total_cents, t.card_total_cents,
               t.tip_total_cents, t.discount_total_cents, t.storno_count, t.storno_total_cents,
               counting_json, z.z_number, shift_uuid);
  if (!s) return Fail("Abschluss fehlgeschlagen: " + s.error());
  return Ok();
}

// The close answers the database's message as it is.
Status EndCurrentShift(sql::Db& db) { return db::MetaDelPlain(db, meta::kCurrentShift); }

}  // namespace

// ---- records ----

Result<ShiftRow> QueryShiftRow(sql::Db& db, std::string_view shift_uuid) {
  auto stmt = sql::Query(
      db, "SELECT opened_at, opening_float_cents, closed_at FROM shifts WHERE client_uuid = ?1",
      shift_uuid);
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  if (!*row) return Fail("Query returned no rows");
  if (!stmt->IsText(0)) return Fail("Invalid column type at index: 0, name: opened_at");
  if (!stmt->IsInt(1)) return Fail("Invalid column type at index: 1, name: opening_float_cents");
  std::optional<std::string> closed_at;
  if (!stmt->IsNull(2)) closed_at = stmt->IsText(2) ? stmt->Text(2) : std::string();
  return ShiftRow{stmt->Text(0), stmt->Int(1), std::move(closed_at)};
}

ShiftTotals ComputeShiftTotals(sql::Db& db, std::string_view shift_uuid) {
  std::optional<std::string> ignored;
  return CollectShiftTotals(db, shift_uuid, ignored);
}

Result<ShiftTotals> ReadShiftTotals(sql::Db& db, std::string_view shift_uuid) {
  std::optional<std::string> failure;
  ShiftTotals t = CollectShiftTotals(db, shift_uuid, failure);
  if (failure) return Fail(*failure);
  return t;
}

Result<CashCount> CountCash(const std::vector<CountLine>& counting, int64_t opening_float_cents,
                            const ShiftTotals& totals) {
  int64_t counted = 0;
  for (const CountLine& c : counting) {
    if (c.count < 1) continue;
    auto amount = MulCents(c.count, c.denom_cents);
    auto sum = amount ? AddCents(counted, *amount) : std::nullopt;
    if (!sum) return Fail(kAmountTooLarge);
    counted = *sum;
  }
  if (!WithinAmountCeiling(counted)) return Fail(kAmountTooLarge);
  auto expected = ExpectedCash(opening_float_cents, totals);
  if (!expected) return Fail(expected.error());
  auto negated = MulCents(*expected, -1);
  auto diff = negated ? AddCents(counted, *negated) : std::nullopt;
  if (!diff) return Fail(kAmountTooLarge);
  return CashCount{counted, *expected, *diff};
}

std::string CountingJson(const std::vector<CountLine>& counting) {
  Json out = Json::array();
  for (const CountLine& c : counting)
    out.push_back(Json{{"denom_cents", c.denom_cents}, {"count", c.count}});
  return DumpJson(out);
}

// ---- reports ----

Result<std::string> XReportText(sql::Db& db, std::string_view now) {
  auto uuid = db::MetaGet(db, meta::kCurrentShift);
  if (!uuid) return Fail(kNoShift);
  auto row = QueryShiftRow(db, *uuid);
  if (!row) return Fail(row.error());
  ShiftTotals totals = ComputeShiftTotals(db, *uuid);
  auto expected = ExpectedCash(row->opening_float_cents, totals);
  if (!expected) return Fail(expected.error());
  return report::XReportText(
      report::XReport{ReadReportHead(db), row->opened_at, std::string(now),
                      ReadShiftBody(db, *uuid, row->opening_float_cents, totals, *expected)});
}

// ---- operations ----

Result<std::string> StartShift(sql::Db& db, int64_t opening_float_cents, std::string_view now) {
  // The check and both writes share one write transaction: of two opens at the same
  // moment the second waits and then sees the first shift.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  if (db::MetaGet(db, meta::kCurrentShift)) return Fail("Es läuft bereits eine Schicht.");
  int64_t opening = opening_float_cents < 0 ? 0 : opening_float_cents;
  if (!WithinAmountCeiling(opening)) return Fail(kAmountTooLarge);
  std::string uuid = NewUuid();
  if (Status s =
          sql::Run(db,
                   "INSERT INTO shifts (client_uuid, opened_at, opening_float_cents, synced) "
                   "VALUES (?1, ?2, ?3, 0)",
                   uuid, now, opening);
      !s)
    return Fail("Schicht konnte nicht geöffnet werden: " + s.error());
  if (Status s = db::MetaSet(db, meta::kCurrentShift, uuid); !s) return Fail(s.error());
  audit::LogAudit(db, "schicht_geöffnet", "Anfangsbestand " + FormatCentsPoint(opening) + " €");
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  return uuid;
}

Status BookCashMovement(sql::Db& db, std::string_view kind, int64_t amount_cents,
                        std::string_view reason, std::string_view now) {
  // Inside the write transaction a close either has ended the shift already or waits
  // until the movement is booked on it.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto shift_uuid = db::MetaGet(db, meta::kCurrentShift);
  if (!shift_uuid) return Fail(kNoShift);
  if (amount_cents <= 0) return Fail("Betrag muss größer als 0 sein.");
  if (!WithinAmountCeiling(amount_cents)) return Fail(kAmountTooLarge);
  bool out = kind == "out";
  if (Status s =
          sql::Run(db,
                   "INSERT INTO cash_movements (client_uuid, shift_uuid, kind, amount_cents, "
                   "reason, created_at, synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)",
                   NewUuid(), *shift_uuid, out ? "out" : "in", out ? -amount_cents : amount_cents,
                   CutChars(reason, kReasonChars), now);
      !s)
    return Fail("Bewegung nicht buchbar: " + s.error());
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  return Ok();
}

Result<ShiftState> LoadShiftState(sql::Db& db) {
  ShiftState state;
  auto uuid = db::MetaGet(db, meta::kCurrentShift);
  if (!uuid) return state;
  auto row = QueryShiftRow(db, *uuid);
  if (!row) return Fail("Schicht nicht gefunden.");
  ShiftTotals t = ComputeShiftTotals(db, *uuid);
  auto expected = ExpectedCash(row->opening_float_cents, t);
  if (!expected) return Fail(expected.error());
  state.open = true;
  state.uuid = *uuid;
  state.opened_at = row->opened_at;
  state.opening_float_cents = row->opening_float_cents;
  state.sales_count = t.sales_count;
  state.sales_total_cents = t.sales_total_cents;
  state.cash_total_cents = t.cash_total_cents;
  state.card_total_cents = t.card_total_cents;
  state.movements_cents = t.movements_cents;
  state.expected_cash_cents = *expected;
  return state;
}

Result<std::string> FinishShift(sql::Db& db, const std::vector<CountLine>& counting,
                                std::string_view now) {
  // One write transaction from reading the shift to ending it: a failed step leaves no
  // Z number drawn and no shift half closed, and a sale booked meanwhile waits for the
  // close and then carries no shift.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto uuid = db::MetaGet(db, meta::kCurrentShift);
  if (!uuid) return Fail(kNoShift);
  auto row = QueryShiftRow(db, *uuid);
  if (!row) return Fail(row.error());
  if (row->closed_at) {
    // A key left behind by an older close that could not remove it: that shift is over,
    // and the register must be able to open the next one.
    if (Status s = EndCurrentShift(db); !s) return Fail(s.error());
    if (Status s = tx->Commit(); !s) return Fail(s.error());
    return Fail(kNoShift);
  }
  // These figures are stored and printed once: a query that cannot be read stops the
  // close rather than standing as 0 in the closed shift for ever.
  auto read = ReadShiftTotals(db, *uuid);
  if (!read) return Fail(read.error());
  const ShiftTotals& totals = *read;
  auto cash = CountCash(counting, row->opening_float_cents, totals);
  if (!cash) return Fail(cash.error());
  auto z_number = AdvanceZCounter(db);
  if (!z_number) return Fail(z_number.error());
  report::ZReport z;
  z.z_number = *z_number;
  z.closed_at = std::string(now);
  z.opened_at = row->opened_at;
  z.counting = counting;
  z.cash = *cash;
  if (Status s = StoreClose(db, *uuid, z, totals, CountingJson(counting)); !s)
    return Fail(s.error());
  if (Status s = EndCurrentShift(db); !s) return Fail(s.error());
  audit::LogAudit(db, "z_bon",
                  "Z-Bon Nr. " + std::to_string(z.z_number) + ": Umsatz " +
                      FormatCentsPoint(totals.sales_total_cents) + " €, Differenz " +
                      FormatCentsPoint(cash->diff_cents) + " €");
  // Read inside the transaction, so the report shows exactly the stored figures.
  z.head = ReadReportHead(db);
  z.body = ReadShiftBody(db, *uuid, row->opening_float_cents, totals, cash->expected_cents);
  std::string text = report::ZReportText(z);
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  return text;
}

Json ToJson(const ShiftState& s) {
  return Json{{"open", s.open},
              {"uuid", s.uuid},
              {"opened_at", s.opened_at},
              {"opening_float_cents", s.opening_float_cents},
              {"sales_count", s.sales_count},
              {"sales_total_cents", s.sales_total_cents},
              {"cash_total_cents", s.cash_total_cents},
              {"card_total_cents", s.card_total_cents},
              {"movements_cents", s.movements_cents},
              {"expected_cash_cents", s.expected_cash_cents}};
}

}  // namespace wk::shift
