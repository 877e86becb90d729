/*
 * Books sales, voucher sales and cancellations as orders, and reads back the day state from the
 * same `orders` table. A sale runs from ticket lines through pricing to totals, payment checks,
 * receipt number and rows, then on to stock and kitchen tickets. BookSale and SellVoucher each
 * open a write transaction and share InsertOrder inside it, while a cancellation writes its own
 * counter-order with negated amounts. A step that fails hands its error up, and the function
 * owning the transaction returns before Commit. Audit entries and the kitchen change signal come
 * after Commit, so they speak only of bookings that exist.
 */
#include "sales/pos.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/clock.h"
#include "base/json.h"
#include "base/money.h"
#include "base/text.h"
#include "inventory/inventory.h"
#include "kitchen/tickets.h"
#include "platform/uuid.h"
#include "sales/guest_jobs.h"
#include "sales/loyalty.h"
#include "sales/voucher.h"
#include "store/audit.h"
#include "store/settings.h"

namespace wk::pos {
namespace {

constexpr char kNoValidItems[] = "Keine gültigen Artikel auf dem Bon.";
// The limit holds per ticket line, not per item or receipt: two lines of 99 of the same item both
// pass.
constexpr int64_t kMaxQty = 99;

// ---- receipt numbers ----

std::string DerivePrefix(std::string_view register_name) {
  // Only A–Z and 0–9 survive, up to six of them: "Theke-Nord 2" gives "THEKEN". A name that leaves
  // nothing, such as an empty one, falls back to "KASSE".
  std::string out;
  for (char c : ToUpper(register_name)) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
    if (out.size() == 6) break;
  }
  return out.empty() ? "KASSE" : out;
}

// The counter stored under `key`, advanced by one and stored back.
Result<int64_t> AdvanceCounter(sql::Db& db, meta::Number key) {
  // With no stored number the first one handed out is 1. The new value is written before it is
  // returned, so the caller's transaction must cover both this write and the row that uses the
  // number.
  std::optional<int64_t> last = db::ReadNumber(db, key);
  int64_t next = 1;
  if (last) {
    // At the largest 64-bit value the addition yields nothing and the booking is refused, rather
    // than wrapping to a negative receipt number.
    auto n = AddCents(*last, 1);
    if (!n) return Fail("Der Bonzähler kann nicht weiterzählen.");
    next = *n;
  }
  if (Status s = db::MetaSet(db, key, std::to_string(next)); !s) return Fail(s.error());
  return next;
}

// The sign, then the digits zero-padded to at least `width`.
std::string Padded(int64_t n, size_t width) {
  // The magnitude is taken in unsigned arithmetic because the smallest int64_t has no positive
  // counterpart, and negating it as signed would be undefined behaviour.
  uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(mag);
  // Longer numbers are never cut: with width 6, 42 becomes "000042" and 1234567 stays as it is.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return (n < 0 ? "-" : "") + digits;
}

// ---- rows of a booking ----

struct OrderRecord {  // one `orders` row as written
  std::string client_uuid;
  std::string receipt_no;
  std::string sold_at;
  // Negative on a counter-order, so summing the column nets a sale against its cancellation.
  int64_t total_cents = 0;
  // The sum of the quantities, not the number of lines. It stays positive on a counter-order.
  int64_t item_count = 0;
  std::string payment_method;
  bool dine_in = true;
  std::optional<std::string> table_label;
  // Training orders are written as already synced, which keeps them out of the pending count in
  // LoadPosState.
  bool synced = false;
  // The manual discount and the points discount together; a counter-order carries the negated sum.
  int64_t discount_cents = 0;
  int64_t tip_cents = 0;
  int64_t cash_given_cents = 0;
  // Set only on a counter-order, to the uuid of the order it cancels. CountCancellations and the
  // recent list find cancelled orders through it.
  std::optional<std::string> storno_of;
  // Left empty for training orders.
  std::optional<std::string> shift_uuid;
  bool training = false;
  std::optional<std::string> staff_name;
  std::optional<std::string> customer_id;
};

struct PaymentRecord {  // one `payments` row as written
  int64_t seq = 0;
  std::string method;
  int64_t amount_cents = 0;
  int64_t given_cents = 0;
};

// The status is the literal 'paid' for counter-orders too, so the day's revenue includes their
// negative totals. It sits between ?8 and ?9 in the value list, so the bound arguments run on
// without it; a new column must be added in the column list, the placeholders and the arguments at
// the same position.
Status WriteOrder(sql::Db& db, const OrderRecord& o) {
  return sql::Run(
      db,
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, item_count, "
      "payment_method, dine_in, table_label, status, synced, discount_cents, tip_cents, "
      "cash_given_cents, storno_of, shift_uuid, training, staff_name, customer_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'paid', ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
      o.client_uuid, o.receipt_no, o.sold_at, o.total_cents, o.item_count, o.payment_method,
      o.dine_in, o.table_label, o.synced, o.discount_cents, o.tip_cents, o.cash_given_cents,
      o.storno_of, o.shift_uuid, o.training, o.staff_name, o.customer_id);
}

// One prepared statement serves all payments and is reset before each new set of values. A failure
// stops at that row and leaves the earlier ones written, so the caller must not commit after an
// error.
Status WritePayments(sql::Db& db, std::string_view order_uuid,
                     const std::vector<PaymentRecord>& payments) {
  auto stmt =
      sql::Query(db,
                 "INSERT INTO payments (order_uuid, seq, method, amount_cents, given_cents) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!stmt) return Fail(stmt.error());
  for (const auto& p : payments) {
    stmt->Reset();
    stmt->Bind(1, order_uuid).Bind(2, p.seq).Bind(3, p.method).Bind(4, p.amount_cents);
    stmt->Bind(5, p.given_cents);
    if (Status s = stmt->Run(); !s) return s;
  }
  return Ok();
}

// Writes the lines as given, without pricing them again. `item_id` is empty for a line that is not
// a menu item, such as a sold voucher.
Status WriteItems(sql::Db& db, std::string_view order_uuid, const std::vector<PricedLine>& lines) {
  auto stmt = sql::Query(db,
                         "INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate, "
                         "item_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!stmt) return Fail(stmt.error());
  for (const auto& l : lines) {
    stmt->Reset();
    stmt->Bind(1, order_uuid).Bind(2, l.name).Bind(3, l.price_cents).Bind(4, l.qty);
    stmt->Bind(5, l.tax_rate).Bind(6, l.item_id);
    if (Status s = stmt->Run(); !s) return s;
  }
  return Ok();
}

// Methods are normalised before they are compared: two cash payments give "cash", cash plus card
// gives "mixed". An empty list would also give "mixed", but InsertOrder has refused it by then.
std::string SummarizePaymentMethods(const std::vector<PaymentIn>& payments) {
  std::set<std::string> methods;
  for (const auto& p : payments) methods.insert(NormalizePaymentMethod(p.method));
  return methods.size() == 1 ? *methods.begin() : "mixed";
}

// Takes what a cashed guest job already sent to the kitchen off the sale's kitchen lines,
// job line by job line and in line order, and notes on each job line what it took, so a
// later part of the job leaves out only the rest. Lines left without a quantity go.
Status LeaveOutSent(sql::Db& db, std::vector<kds::KdsLine>& kitchen,
                    const std::vector<jobs::KitchenSentLine>& sent) {
  // Matching goes by item id alone, so options and course play no part. With 3 sent and two
  // kitchen lines of 2 each, the first line drops to 0, the second to 1, and 3 is noted on the job
  // line.
  for (const auto& s : sent) {
    int64_t left = s.qty;
    for (auto& l : kitchen) {
      if (left == 0) break;
      if (l.item_id != s.item_id) continue;
      // Taking the smaller of the two keeps both the kitchen line and the remainder from going
      // below zero.
      int64_t taken = std::min(l.qty, left);
      l.qty -= taken;
      left -= taken;
    }
    // `left` has shrunk only if some line matched; a job line whose item is not in this sale gets
    // no note and stays open for a later part.
    if (left < s.qty)
      if (Status st = jobs::NoteLeftOut(db, s.line_id, s.qty - left); !st) return st;
  }
  // Emptied lines are removed only after all job lines are done, so the loops above never run over
  // a changing vector.
  std::erase_if(kitchen, [](const kds::KdsLine& l) { return l.qty <= 0; });
  return Ok();
}

// What follows the booking inside its transaction: the kitchen tickets of the sale
// (stock deduction joins here too). True when tickets were written: the booking raises
// the kitchen change counter after its commit.
Result<bool> AfterBooking(sql::Db& db, const std::vector<TicketLine>& kept,
                          const std::vector<PricedLine>& priced, std::string_view receipt_no,
                          const std::optional<std::string>& guest_job_id) {
  // Stock is deducted for the full sold quantities. What a guest job already sent shortens only
  // the kitchen lines built further down.
  std::vector<inventory::SoldLine> sold;
  for (const auto& l : priced)
    if (l.item_id) sold.push_back({*l.item_id, l.qty});
  if (Status s = inventory::DeductStock(db, sold); !s) return Fail(s.error());
  std::vector<kds::KdsLine> kitchen;
  // Name and quantity come from the priced line, the course from the ticket line at the same
  // index. This works because PriceTicketLines returns exactly one result per input line, in
  // order, or fails as a whole.
  for (size_t i = 0; i < priced.size(); ++i)
    kitchen.push_back({priced[i].name, priced[i].item_id, priced[i].qty, kept[i].course});
  if (guest_job_id) {
    auto sent = jobs::KitchenSentLines(db, *guest_job_id);
    if (!sent) return Fail(sent.error());
    if (Status s = LeaveOutSent(db, kitchen, *sent); !s) return Fail(s.error());
  }
  return kds::CreateKdsTickets(db, "Bon " + std::string(receipt_no), kitchen);
}

// ---- the seams of a booking ----

struct SaleTotals {
  int64_t item_count = 0;
  int64_t discount = 0;  // the manual discount, at most the goods
  int64_t tip = 0;
  int64_t redeem_points = 0;
  int64_t points_discount = 0;  // what the redeemed points take off
  int64_t base = 0;             // goods less both discounts: what earns points
  int64_t total = 0;            // base plus tip: what is to be paid
};

// The sums of a sale's lines, its discounts and tip; refuses sums beyond 64 bits and a
// points discount larger than the receipt.
Result<SaleTotals> ComputeTotals(sql::Db& db, const std::vector<PricedLine>& lines,
                                 const OrderTerms& terms) {
  if (lines.empty()) return Fail(kNoValidItems);
  SaleTotals t;
  int64_t goods = 0;
  for (const auto& l : lines) {
    // Both the product and the running sum can overflow. An empty `line_sum` leaves `next_goods`
    // empty as well, so one test afterwards covers both.
    auto line_sum = MulCents(l.price_cents, l.qty);
    auto next_goods = line_sum ? AddCents(goods, *line_sum) : std::nullopt;
    auto next_count = AddCents(t.item_count, l.qty);
    if (!next_goods || !next_count) return Fail(kAmountTooLarge);
    goods = *next_goods;
    t.item_count = *next_count;
  }
  if (Status s = CheckAmount(terms.discount_cents); !s) return Fail(s.error());
  if (Status s = CheckAmount(terms.tip_cents); !s) return Fail(s.error());
  // The discount is held between 0 and the goods: with goods of 1500 cents, a discount of 2000
  // becomes 1500 and one of -100 becomes 0. Goods less discount therefore cannot turn negative,
  // which the points check below builds on.
  t.discount = std::max<int64_t>(0, std::min(terms.discount_cents, goods));
  t.tip = std::max<int64_t>(terms.tip_cents, 0);
  if (terms.customer && terms.customer->redeem_points >= 1) {
    if (!loyalty::LoyaltyIsEnabled(db))
      return Fail("Das Treueprogramm ist nicht eingeschaltet (Einstellungen → Betrieb & Bon).");
    // Integer division lets only full blocks count towards the discount: 250 points are 2 blocks,
    // worth 2 × 500 = 1000 cents.
    t.redeem_points = terms.customer->redeem_points;
    // A discount beyond 64 bits is certainly larger than the receipt.
    auto value = MulCents(t.redeem_points / loyalty::kPointsPerBlock, loyalty::kCentsPerBlock);
    // Points are measured against what the manual discount leaves. Unlike that discount, a value
    // that is too large is refused and not cut down, so the guest does not give up points for
    // nothing.
    if (!value || *value > goods - t.discount)
      return Fail("Der Punkte-Rabatt wäre größer als der Bon — weniger Blöcke einlösen.");
    t.points_discount = *value;
  }
  // With goods of 2400, a discount of 200, a points discount of 1000 and a tip of 150, the base is
  // 1200 and the total 1350. The tip is added last, so no discount reduces it and it earns no
  // points.
  t.base = goods - t.discount - t.points_discount;
  auto total = AddCents(t.base, t.tip);
  if (!total) return Fail(kAmountTooLarge);
  t.total = *total;
  return t;
}

// `paid` adds up every method and decides whether the receipt is covered; `cash_given` adds only
// payments that count as cash.
struct PaymentSums {
  int64_t paid = 0;
  int64_t cash_given = 0;  // what the guest handed over in cash
};

// Checks the payments against the payment-method settings and the total.
Result<PaymentSums> CheckPayments(sql::Db& db, const std::vector<PaymentIn>& payments,
                                  int64_t total) {
  // A receipt with a total of 0 still needs a payment entry, because its method is what the order
  // row records.
  if (payments.empty()) return Fail("Keine Zahlung angegeben.");
  // A negative amount would lower the shift's cash or card totals behind the receipt.
  for (const auto& p : payments)
    if (p.amount_cents < 0) return Fail("Zahlbeträge dürfen nicht negativ sein.");
  for (const auto& p : payments) {
    if (Status s = CheckAmount(p.amount_cents); !s) return Fail(s.error());
    if (Status s = CheckAmount(p.given_cents); !s) return Fail(s.error());
  }
  bool cash_allowed = db::ReadFlag(db, meta::kPayCash);
  bool card_allowed = db::ReadFlag(db, meta::kPayCard);
  for (const auto& p : payments) {
    // Voucher payments depend on a non-blank code and not on the cash or card setting. The code is
    // required here even for an amount of 0; whether it can be redeemed is settled later, in
    // WriteSaleRows.
    if (p.method == "voucher") {
      if (!p.voucher_code || Trim(*p.voucher_code).empty())
        return Fail("Gutschein-Zahlung ohne Gutschein-Code.");
    } else if (p.method == "card") {
      // The last branch takes every method other than "voucher" and "card" as cash, in line with
      // NormalizePaymentMethod. A new method has to be added in both places, or it is checked
      // under one name and stored under another.
      if (!card_allowed) return Fail("Die Zahlart „Karte“ ist in den Einstellungen deaktiviert.");
    } else if (!cash_allowed) {
      return Fail("Die Zahlart „Bar“ ist in den Einstellungen deaktiviert.");
    }
  }
  PaymentSums sums;
  for (const auto& p : payments) {
    auto next_paid = AddCents(sums.paid, p.amount_cents);
    auto next_given = sums.cash_given;
    if (NormalizePaymentMethod(p.method) == "cash") {
      // A negative handed-over amount counts as 0, the same as in the payment row that
      // WriteSaleRows writes.
      auto g = AddCents(sums.cash_given, std::max<int64_t>(p.given_cents, 0));
      if (!g) return Fail(kAmountTooLarge);
      next_given = *g;
    }
    if (!next_paid) return Fail(kAmountTooLarge);
    sums.paid = *next_paid;
    sums.cash_given = next_given;
  }
  // With a total of 1350 and payments of 1000 and 300, the message names the 50 cents still
  // missing.
  if (sums.paid < total)
    return Fail("Bon nicht vollständig bezahlt — es fehlen noch " +
                FormatCentsPoint(total - sums.paid) + " €.");
  return sums;
}

// The rows of a sale: order, payments, voucher redemptions and points (not in training
// mode), items.
Status WriteSaleRows(sql::Db& db, const OrderRecord& o, const std::vector<PricedLine>& lines,
                     const OrderTerms& terms, const SaleTotals& totals) {
  if (Status s = WriteOrder(db, o); !s)
    return Fail("Bon konnte nicht gebucht werden: " + s.error());
  std::vector<PaymentRecord> payments;
  // `seq` is the payment's index from 0, so the rows keep the order in which the till sent them;
  // ReadOrderPayments sorts by it.
  for (size_t i = 0; i < terms.payments.size(); ++i) {
    const auto& p = terms.payments[i];
    payments.push_back({static_cast<int64_t>(i), NormalizePaymentMethod(p.method), p.amount_cents,
                        std::max<int64_t>(p.given_cents, 0)});
  }
  if (Status s = WritePayments(db, o.client_uuid, payments); !s) return s;
  // A training sale keeps its order, payment and item rows but touches no voucher balance and no
  // points.
  if (!o.training) {
    for (const auto& p : terms.payments) {
      // A voucher payment of 0 cents is recorded above but redeems nothing.
      if (p.method != "voucher" || p.amount_cents <= 0) continue;
      Status s =
          voucher::RedeemVoucher(db, p.voucher_code.value_or(""), p.amount_cents, o.client_uuid);
      if (!s) return s;
    }
    if (terms.customer) {
      // Called for any sale with a customer, also when no points are redeemed, because the sale
      // may still earn some from `base`.
      Status s = loyalty::ApplyLoyalty(db, terms.customer->id, totals.redeem_points, totals.base,
                                       o.client_uuid);
      if (!s) return s;
    }
  }
  return WriteItems(db, o.client_uuid, lines);
}

// ---- cancellation ----

struct BookedOrder {  // what a cancellation takes over from the cancelled order
  std::string receipt_no;
  int64_t total_cents = 0;
  int64_t item_count = 0;
  std::string payment_method;
  int64_t dine_in = 1;
  int64_t discount_cents = 0;
  int64_t tip_cents = 0;
  bool training = false;
  std::optional<std::string> customer_id;
};

// A failed count is an error and not 0, so a read problem cannot pass for an order that was never
// cancelled.
Result<int64_t> CountCancellations(sql::Db& db, std::string_view order_uuid) {
  return sql::QueryInt(db, "SELECT COUNT(*) FROM orders WHERE storno_of = ?1", order_uuid);
}

// The order unless it is missing, a counter-order or unreadable.
std::optional<BookedOrder> ReadCancellable(sql::Db& db, std::string_view order_uuid) {
  // The `storno_of IS NULL` test keeps a counter-order from being cancelled in turn. Query errors
  // and unreadable rows also come back empty, and BookStorno reports all of these as a receipt not
  // found.
  auto stmt = sql::Query(
      db,
      "SELECT receipt_no, total_cents, item_count, payment_method, dine_in, discount_cents, "
      "tip_cents, training, customer_id FROM orders WHERE client_uuid = ?1 AND storno_of IS NULL",
      order_uuid);
  if (!stmt) return std::nullopt;
  auto row = stmt->Step();
  if (!row || !*row) return std::nullopt;
  const auto& s = *stmt;
  // Column types are tested before any value is read. The indexes here and in the return below
  // follow the SELECT list, so a column added there shifts all three.
  bool readable = s.IsText(0) && s.IsInt(1) && s.IsInt(2) && s.IsText(3) && s.IsInt(4) &&
                  s.IsInt(5) && s.IsInt(6) && s.IsInt(7) && s.IsOptText(8);
  if (!readable) return std::nullopt;
  return BookedOrder{s.Text(0), s.Int(1), s.Int(2),      s.Text(3),   s.Int(4),
                     s.Int(5),  s.Int(6), s.Int(7) == 1, s.OptText(8)};
}

// Every line of a booked order; any unreadable line fails, so nothing is left out.
Result<std::vector<PricedLine>> ReadOrderLines(sql::Db& db, std::string_view order_uuid) {
  // Ordering by id puts the lines on the counter-receipt in the order in which they were inserted.
  auto stmt = sql::Query(db,
                         "SELECT name, price_cents, qty, tax_rate, item_id FROM order_items "
                         "WHERE order_uuid = ?1 ORDER BY id",
                         order_uuid);
  if (!stmt) return Fail(stmt.error());
  return sql::AllRows(
      *stmt, "Storno nicht möglich: eine Position des Bons ist nicht lesbar.",
      [](const sql::Stmt& s) -> std::optional<PricedLine> {
        if (!(s.IsText(0) && s.IsInt(1) && s.IsInt(2) && s.IsInt(3) && s.IsOptText(4)))
          return std::nullopt;
        return PricedLine{s.Text(0), s.Int(1), s.Int(2), s.Int(3), s.OptText(4)};
      });
}

// Every payment of a booked order in `seq` order; any unreadable payment fails.
Result<std::vector<PaymentRecord>> ReadOrderPayments(sql::Db& db, std::string_view order_uuid) {
  auto stmt = sql::Query(
      db, "SELECT seq, method, amount_cents FROM payments WHERE order_uuid = ?1 ORDER BY seq, id",
      order_uuid);
  if (!stmt) return Fail(stmt.error());
  return sql::AllRows(*stmt, "Storno nicht möglich: eine Zahlung des Bons ist nicht lesbar.",
                      [](const sql::Stmt& s) -> std::optional<PaymentRecord> {
                        if (!(s.IsInt(0) && s.IsText(1) && s.IsInt(2))) return std::nullopt;
                        // The handed-over amount is not read back but set to 0, so the
                        // counter-payment carries no cash given.
                        return PaymentRecord{s.Int(0), s.Text(1), s.Int(2), 0};
                      });
}

// Empty for the smallest 64-bit value, whose negation does not fit; callers turn that into a
// refusal.
std::optional<int64_t> Negated(int64_t v) { return MulCents(v, -1); }

// ---- pricing one line ----

// One line, with the three pricing statements prepared by the caller.
Result<PricedLine> PriceWith(sql::Stmt& item, sql::Stmt& option, sql::Stmt& required,
                             const TicketLine& line, bool dine_in) {
  // Expects all three statements freshly reset by the caller. `option` is reset again for each
  // chosen option, while `item` and `required` run once per line.
  item.Bind(1, line.item_id);
  auto found = item.Step();
  if (!found) return Fail(found.error());
  // A line is never dropped or changed: the guest would pay for what the receipt lacks.
  if (!*found) return Fail("Artikel „" + line.item_id + "“ gibt es nicht mehr.");
  if (!(item.IsText(0) && item.IsInt(1) && item.IsInt(2) && (item.IsNull(3) || item.IsInt(3))))
    return Fail("Artikel „" + line.item_id + "“ ist nicht lesbar.");
  std::string item_name = item.Text(0);
  int64_t price = item.Int(1);
  // The take-away rate applies only off the premises and only if the item has one. With rates 19
  // and 7, dine-in gives 19 and take-away 7; with no take-away rate both give 19.
  int64_t tax_rate = (!dine_in && !item.IsNull(3)) ? item.Int(3) : item.Int(2);

  std::set<std::string> chosen;
  std::map<std::string, int> singles;
  std::set<std::string> chosen_groups;
  std::vector<std::string> names;
  for (const auto& id : line.option_ids) {
    // A repeated option would be charged and named twice, so the line is refused.
    if (!chosen.insert(id).second) return Fail("Eine Option wurde doppelt gewählt.");
    option.Reset();
    option.Bind(1, id).Bind(2, line.item_id);
    auto row = option.Step();
    // The query ties the option to the item through its group, so an option of another item finds
    // no row and is refused just like an unknown or unreadable one.
    if (!row || !*row || !option.IsText(0) || !option.IsInt(1) || option.IsNull(2) ||
        !option.IsText(3))
      return Fail("Gewählte Option passt nicht zum Artikel.");
    std::string group = option.Text(2);
    // The count rises only for "single" groups, since the kind is tested first. The second option
    // from such a group is refused; groups of another kind accept several.
    if (option.Text(3) == "single" && ++singles[group] == 2)
      return Fail("Aus dieser Gruppe darf nur eine Option gewählt werden.");
    chosen_groups.insert(group);
    names.push_back(option.Text(0));
    // Deltas may be negative, and the running price may dip below 0 in between. It is raised to 0
    // only at the end: 300 - 400 + 200 gives 100, whereas cutting at each step would give 200.
    auto sum = AddCents(price, option.Int(1));
    if (!sum) return Fail(kAmountTooLarge);
    price = *sum;
  }

  // The options can only be checked for completeness once all of them are known. Each required
  // group of the item must appear among the chosen groups, and the first one missing refuses the
  // line.
  required.Bind(1, line.item_id);
  for (;;) {
    auto row = required.Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    if (required.IsNull(0)) continue;
    if (!chosen_groups.count(required.Text(0)))
      return Fail("Bitte erst alle Pflicht-Optionen für „" + item_name + "“ wählen.");
  }

  PricedLine out;
  out.name = item_name;
  if (!names.empty()) {
    out.name += " (";
    for (size_t i = 0; i < names.size(); ++i) out.name += (i ? ", " : "") + names[i];
    out.name += ")";
  }
  out.price_cents = std::max<int64_t>(price, 0);
  // Checked after the name is complete, so the message shows the options too and tells apart two
  // lines of the same item.
  if (line.qty > kMaxQty) return Fail("Menge von „" + out.name + "“ ist zu groß (höchstens 99).");
  // A quantity below 1 is priced as 1. BookSale drops such lines beforehand, so this matters to
  // callers that price without KeepPositiveLines.
  out.qty = std::max<int64_t>(line.qty, 1);
  out.tax_rate = tax_rate;
  out.item_id = line.item_id;
  return out;
}

}  // namespace

// ---- pricing ----

std::string NormalizePaymentMethod(std::string_view method) {
  // The comparison is exact, so "Card" counts as cash here and also falls under the cash setting
  // in CheckPayments.
  if (method == "card" || method == "voucher") return std::string(method);
  return "cash";
}

// Has to run before pricing, which raises a quantity of 0 to 1 and would turn an emptied line into
// a sold item.
std::vector<TicketLine> KeepPositiveLines(const std::vector<TicketLine>& lines) {
  std::vector<TicketLine> out;
  for (const auto& l : lines)
    if (l.qty > 0) out.push_back(l);
  return out;
}

Result<std::vector<PricedLine>> PriceTicketLines(sql::Db& db, const std::vector<TicketLine>& lines,
                                                 bool dine_in) {
  // Prepared once for all lines of the sale: the statements, not the rows, cost most.
  auto item = sql::Query(
      db, "SELECT name, price_cents, tax_rate, takeaway_tax_rate FROM items WHERE id = ?1");
  if (!item) return Fail(item.error());
  auto option =
      sql::Query(db,
                 "SELECT o.name, o.price_delta_cents, g.id, g.kind FROM options AS o "
                 "JOIN option_groups AS g ON g.id = o.group_id WHERE o.id = ?1 AND g.item_id = ?2");
  if (!option) return Fail(option.error());
  auto required = sql::Query(
      db,
      "SELECT id FROM option_groups WHERE item_id = ?1 AND kind = 'single' AND required = 1 "
      "ORDER BY sort, id");
  if (!required) return Fail(required.error());
  std::vector<PricedLine> out;
  for (const auto& line : lines) {
    // A statement still holds the position and values of the previous line, so each is reset
    // before it is bound again.
    item->Reset();
    option->Reset();
    required->Reset();
    auto priced = PriceWith(*item, *option, *required, line, dine_in);
    if (!priced) return Fail(priced.error());
    out.push_back(std::move(*priced));
  }
  return out;
}

Result<PricedLine> PriceTicketLine(sql::Db& db, const TicketLine& line, bool dine_in) {
  auto priced = PriceTicketLines(db, {line}, dine_in);
  if (!priced) return Fail(priced.error());
  // One line in means one priced line out on success, so the first element exists.
  return std::move(priced->front());
}

// ---- receipt numbers ----

Result<std::string> NextReceiptNo(sql::Db& db) {
  // The prefix is derived from the register name once and then stored. Renaming the register later
  // leaves the receipt series unchanged.
  std::optional<std::string> prefix = db::MetaGet(db, meta::kReceiptPrefix);
  if (!prefix) {
    prefix = DerivePrefix(db::MetaGet(db, meta::kRegisterName).value_or(""));
    if (Status s = db::MetaSet(db, meta::kReceiptPrefix, *prefix); !s) return Fail(s.error());
  }
  auto counter = AdvanceCounter(db, meta::kReceiptCounter);
  if (!counter) return Fail(counter.error());
  return *prefix + "-" + Padded(*counter, 6);
}

// Training has its own counter, so practice receipts use up no numbers of the normal series.
Result<std::string> NextTrainingNo(sql::Db& db) {
  auto counter = AdvanceCounter(db, meta::kTrainingCounter);
  if (!counter) return Fail(counter.error());
  return "TRAIN-" + Padded(*counter, 4);
}

// ---- booking ----

Result<OrderSummary> InsertOrder(sql::Db& db, const std::vector<PricedLine>& lines,
                                 const OrderTerms& terms) {
  // Totals and payments are checked before a number is drawn or a row written, so a refusal at
  // this stage changes nothing in the database.
  auto totals = ComputeTotals(db, lines, terms);
  if (!totals) return Fail(totals.error());
  auto paid = CheckPayments(db, terms.payments, totals->total);
  if (!paid) return Fail(paid.error());

  bool training = db::ReadFlag(db, meta::kTrainingMode);
  OrderRecord o;
  o.client_uuid = NewUuid();
  auto number = training ? NextTrainingNo(db) : NextReceiptNo(db);
  if (!number) return Fail(number.error());
  o.receipt_no = *number;
  o.sold_at = UtcNow();
  o.total_cents = totals->total;
  o.item_count = totals->item_count;
  o.payment_method = SummarizePaymentMethods(terms.payments);
  o.dine_in = terms.dine_in;
  o.table_label = terms.table_label;
  o.synced = training;
  // The row holds one discount figure; the share that came from points is not kept apart in it.
  o.discount_cents = totals->discount + totals->points_discount;
  o.tip_cents = totals->tip;
  o.cash_given_cents = paid->cash_given;
  if (!training) o.shift_uuid = db::MetaGet(db, meta::kCurrentShift);
  o.training = training;
  o.staff_name = db::MetaGet(db, meta::kCurrentStaff);
  // The customer is stored on training orders as well, although their points are left alone.
  if (terms.customer) o.customer_id = terms.customer->id;
  if (Status s = WriteSaleRows(db, o, lines, terms, *totals); !s) return Fail(s.error());
  return OrderSummary{o.client_uuid, o.receipt_no, o.total_cents, o.item_count};
}

Result<OrderSummary> BookSale(sql::Db& db, const std::vector<TicketLine>& lines,
                              const OrderTerms& terms) {
  std::vector<TicketLine> kept = KeepPositiveLines(lines);
  if (kept.empty()) return Fail("Der Bon ist leer.");
  // The write transaction starts before pricing, so the prices read and the rows booked belong to
  // the same state of the database.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto priced = PriceTicketLines(db, kept, terms.dine_in);
  if (!priced) return Fail(priced.error());
  auto summary = InsertOrder(db, *priced, terms);
  if (!summary) return Fail(summary.error());
  // Comes after InsertOrder because the tickets carry the receipt number. A failure here returns
  // before Commit, so a sale is not booked without its stock and kitchen steps.
  auto tickets = AfterBooking(db, kept, *priced, summary->receipt_no, terms.guest_job_id);
  if (!tickets) return Fail(tickets.error());
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  // Raised only after Commit, so a kitchen screen that reacts to it finds the new tickets.
  if (*tickets) kds::RaiseChangeCounter();
  return summary;
}

Result<VoucherSale> SellVoucher(sql::Db& db, int64_t amount_cents,
                                const std::vector<PaymentIn>& payments) {
  if (db::ReadFlag(db, meta::kTrainingMode))
    return Fail("Im Schulungsmodus können keine echten Gutscheine verkauft werden.");
  if (Status s = voucher::CheckSaleAmount(amount_cents); !s) return Fail(s.error());
  for (const auto& p : payments)
    if (p.method == "voucher")
      return Fail("Ein Gutschein kann nicht mit einem Gutschein bezahlt werden.");

  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  // The voucher is issued first because its code goes into the receipt line, and its sale is
  // recorded last because that needs the uuid of the finished order.
  auto issued = voucher::IssueVoucher(db, amount_cents);
  if (!issued) return Fail(issued.error());
  // A voucher is a multi-purpose one: VAT arises when it is spent, so its line has none.
  std::vector<PricedLine> line = {{"Gutschein " + issued->code, amount_cents, 1, 0, std::nullopt}};
  // All other terms keep their defaults: no customer, discount, tip or table. The total is
  // therefore exactly the voucher amount, and the sale earns no points.
  OrderTerms terms;
  terms.payments = payments;
  auto receipt = InsertOrder(db, line, terms);
  if (!receipt) return Fail(receipt.error());
  if (Status s = voucher::RecordVoucherSale(db, *issued, amount_cents, receipt->client_uuid); !s)
    return Fail(s.error());
  if (Status s = tx->Commit(); !s) return Fail(s.error());

  audit::LogAudit(db, "gutschein_verkauf",
                  "Gutschein " + issued->code + " über " + FormatCentsPoint(amount_cents) +
                      " € verkauft (Bon " + receipt->receipt_no + ")");
  return VoucherSale{*receipt, issued->code};
}

// ---- cancellation ----

Result<OrderSummary> BookStorno(sql::Db& db, std::string_view order_uuid) {
  // The check and the booking share one write transaction: a second click waits and
  // then sees the first cancellation.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto cancellations = CountCancellations(db, order_uuid);
  if (!cancellations) return Fail(cancellations.error());
  if (*cancellations > 0) return Fail("Dieser Bon wurde bereits storniert.");
  std::optional<BookedOrder> old = ReadCancellable(db, order_uuid);
  if (!old) return Fail("Bon nicht gefunden.");
  // Lines and payments are read in full before anything is written, so an unreadable row refuses
  // the cancellation before a number is drawn.
  auto lines = ReadOrderLines(db, order_uuid);
  if (!lines) return Fail(lines.error());
  auto paid = ReadOrderPayments(db, order_uuid);
  if (!paid) return Fail(paid.error());

  OrderRecord o;
  o.client_uuid = NewUuid();
  // The number series follows the cancelled order, not the current training setting: cancelling a
  // real sale in training mode still takes a normal number and counts as a real order.
  auto number = old->training ? NextTrainingNo(db) : NextReceiptNo(db);
  if (!number) return Fail(number.error());
  o.receipt_no = *number;
  o.sold_at = UtcNow();
  auto total = Negated(old->total_cents);
  auto discount = Negated(old->discount_cents);
  auto tip = Negated(old->tip_cents);
  if (!total || !discount || !tip) return Fail(kAmountTooLarge);
  o.total_cents = *total;
  // The count keeps its sign. A sale of 1350 and its counter-order of -1350 add up to 0 in
  // revenue.
  o.item_count = old->item_count;
  o.payment_method = old->payment_method;
  o.dine_in = old->dine_in != 0;
  o.table_label = "Storno " + old->receipt_no;
  o.synced = old->training;
  o.discount_cents = *discount;
  o.tip_cents = *tip;
  o.storno_of = std::string(order_uuid);
  // The cancellation belongs to the shift in which it is made, which need not be the shift of the
  // sale.
  if (!old->training) o.shift_uuid = db::MetaGet(db, meta::kCurrentShift);
  o.training = old->training;
  o.staff_name = db::MetaGet(db, meta::kCurrentStaff);
  o.customer_id = old->customer_id;
  if (Status s = WriteOrder(db, o); !s)
    return Fail("Storno konnte nicht gebucht werden: " + s.error());
  // Lines are copied with their positive prices and quantities. The reversal lies in the order's
  // amounts and the payments, so anyone summing item rows must look at `storno_of`.
  if (Status s = WriteItems(db, o.client_uuid, *lines); !s) return Fail(s.error());
  for (auto& p : *paid) {
    auto amount = Negated(p.amount_cents);
    if (!amount) return Fail(kAmountTooLarge);
    p.amount_cents = *amount;
  }
  if (Status s = WritePayments(db, o.client_uuid, *paid); !s) return Fail(s.error());
  // Vouchers and points are reversed with both uuids, the cancelled order's and the
  // counter-order's, before Commit, so money, balances and points change together or not at all.
  if (Status s = voucher::ReverseOrderVouchers(db, order_uuid, o.client_uuid); !s)
    return Fail(s.error());
  if (Status s = loyalty::ReverseLoyalty(db, order_uuid, o.client_uuid); !s) return Fail(s.error());
  if (Status s = tx->Commit(); !s) return Fail(s.error());

  audit::LogAudit(db, "storno",
                  "Bon " + old->receipt_no + " storniert → Gegenbuchung " + o.receipt_no +
                      " über " + FormatCentsPoint(o.total_cents) + " €");
  return OrderSummary{o.client_uuid, o.receipt_no, o.total_cents, o.item_count};
}

// ---- day state ----

Result<PosState> LoadPosState(sql::Db& db, std::string_view today) {
  PosState state;
  // A failed count shows as 0 and does not stop the day state from loading.
  state.pending = sql::QueryInt(db, "SELECT COUNT(*) FROM orders WHERE synced = 0").value_or(0);

  // The range lets the index on `sold_at` find the day; the prefix test is the rule.
  auto day = sql::Query(
      db,
      "SELECT COUNT(*), COALESCE(SUM(total_cents), 0) FROM orders WHERE status = 'paid' "
      "AND training = 0 AND sold_at >= ?1 AND sold_at < ?2 AND substr(sold_at, 1, 10) = ?1",
      today, std::string(today) + "\xFF");
  // Each counter-order counts as an order of its own: a sale of 1350 cancelled the same day gives
  // a count of 2 and revenue of 0. If the query or its row cannot be read, both figures stay 0.
  if (day) {
    auto row = day->Step();
    if (row && *row && day->IsInt(0) && day->IsInt(1)) {
      state.today_count = day->Int(0);
      state.today_revenue_cents = day->Int(1);
    }
  }

  // The row id decides between orders with the same time, newest first. The limit of 8 applies
  // before unreadable rows are left out, so the list can be shorter although more orders exist.
  auto recent = sql::Query(
      db,
      "SELECT o.client_uuid, o.receipt_no, o.sold_at, o.total_cents, o.item_count, "
      "o.payment_method, o.synced = 1, o.storno_of IS NOT NULL, "
      "EXISTS (SELECT 1 FROM orders AS s WHERE s.storno_of = o.client_uuid), o.training = 1 "
      "FROM orders AS o ORDER BY o.sold_at DESC, o.rowid DESC LIMIT 8");
  if (!recent) return Fail(recent.error());
  // The recent list leaves out orders it cannot read.
  auto rows = sql::ReadableRows(*recent, [](const sql::Stmt& s) -> std::optional<OrderRow> {
    if (!(s.IsText(0) && s.IsText(1) && s.IsText(2) && s.IsInt(3) && s.IsInt(4) && s.IsText(5)))
      return std::nullopt;
    return OrderRow{s.Text(0), s.Text(1),     s.Text(2),     s.Int(3),      s.Int(4),
                    s.Text(5), s.Int(6) == 1, s.Int(7) == 1, s.Int(8) == 1, s.Int(9) == 1};
  });
  if (!rows) return Fail(rows.error());
  state.recent = std::move(*rows);
  return state;
}

Json ToJson(const OrderSummary& s) {
  return Json{{"client_uuid", s.client_uuid},
              {"receipt_no", s.receipt_no},
              {"total_cents", s.total_cents},
              {"item_count", s.item_count}};
}

// `is_storno` marks the counter-order itself, `stornoed` the sale that one has cancelled.
Json ToJson(const OrderRow& r) {
  return Json{{"client_uuid", r.client_uuid}, {"receipt_no", r.receipt_no},
              {"sold_at", r.sold_at},         {"total_cents", r.total_cents},
              {"item_count", r.item_count},   {"payment_method", r.payment_method},
              {"synced", r.synced},           {"is_storno", r.is_storno},
              {"stornoed", r.stornoed},       {"training", r.training}};
}

Json ToJson(const VoucherSale& s) { return Json{{"receipt", ToJson(s.receipt)}, {"code", s.code}}; }

Json ToJson(const PosState& s) {
  return Json{{"pending", s.pending},
              {"today_count", s.today_count},
              {"today_revenue_cents", s.today_revenue_cents},
              {"recent", JsonList(s.recent)}};
}

}  // namespace wk::pos
