/*
 * Turns one booked order into receipt text, a VAT table and a print job, and builds the printer
 * test page. LoadReceiptOrder gathers the order, its lines and the venue settings into
 * ReceiptData; RenderReceipt lays out that data alone through PrintedText, and EscposReceipt wraps
 * the rendered text for the printer. Amounts are whole cents, multiplied and summed in 128 bits
 * and clamped when they return to 64. The venue name must stay the first rendered line, because
 * EscposReceipt drops that line and passes the name on as the title.
 */
#include "printing/receipt.h"

#include <cmath>
#include <limits>
#include <map>

#include "base/money.h"
#include "base/text.h"
#include "printing/escpos.h"
#include "store/settings.h"

namespace wk::receipt {
namespace {

constexpr char kNotFound[] = "Bon nicht gefunden.";

// Sums and products of stored amounts in 128 bits, so damaged rows cannot overflow.
__extension__ typedef __int128 Wide;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The comparisons run in 128 bits, before the value is narrowed, so an amount past either end
// becomes the limit instead of wrapping around.
int64_t Clamp64(Wide v) {
  if (v > kMax) return kMax;
  if (v < kMin) return kMin;
  return static_cast<int64_t>(v);
}

// The detour through Wide matters for kMin: its negation is one more than kMax and would overflow
// in 64 bits; here it gives kMax.
int64_t Negate(int64_t v) { return Clamp64(-static_cast<Wide>(v)); }

// The cast stands before the multiplication, so the product itself is formed in 128 bits; casting
// the finished product would be too late.
Wide LineAmount(const ReceiptItem& line) { return static_cast<Wide>(line.qty) * line.price_cents; }

Wide GoodsTotal(const std::vector<ReceiptItem>& lines) {
  Wide sum = 0;
  for (const auto& line : lines) sum += LineAmount(line);
  return sum;
}

// A double to whole cents as a saturating cast: NaN 0, beyond the range the limit.
int64_t RoundToCents(double v) {
  if (std::isnan(v)) return 0;
  v = std::round(v);  // halves away from zero
  // kMax has no exact double, and this literal rounds up to 2^63. The test must be >=, because a
  // double of exactly 2^63 no longer fits and casting it would be undefined.
  if (v >= 9223372036854775807.0) return kMax;
  if (v <= -9223372036854775808.0) return kMin;
  return static_cast<int64_t>(v);
}

// ---- loading ----

// Every row of the order's query through `read`; unreadable rows are skipped, so a
// damaged line never keeps the rest of the receipt from printing.
template <class F>
auto OrderRows(sql::Db& db, std::string_view query, std::string_view order_uuid, F read)
    -> decltype(sql::ReadableRows(std::declval<sql::Stmt&>(), read)) {
  // A query that fails here fails the whole load, in contrast to a single unreadable row.
  auto stmt = sql::Query(db, query, order_uuid);
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, read);
}

Result<std::vector<ReceiptItem>> ReadItems(sql::Db& db, std::string_view order_uuid) {
  return OrderRows(db,
                   "SELECT name, qty, price_cents, tax_rate FROM order_items "
                   "WHERE order_uuid = ?1 ORDER BY id",
                   order_uuid, [](const sql::Stmt& s) -> std::optional<ReceiptItem> {
                     // Types are checked before values are read: a NULL, or text where a number
                     // belongs, makes the row unreadable, and OrderRows leaves it out.
                     if (!s.IsText(0) || !s.IsInt(1) || !s.IsInt(2) || !s.IsInt(3))
                       return std::nullopt;
                     return ReceiptItem{s.Text(0), s.Int(1), s.Int(2), s.Int(3)};
                   });
}

// Payments print in the order of seq; id settles equal seq values, so a reprint keeps the same
// order.
Result<std::vector<ReceiptPayment>> ReadPayments(sql::Db& db, std::string_view order_uuid) {
  return OrderRows(db,
                   "SELECT method, amount_cents, given_cents FROM payments "
                   "WHERE order_uuid = ?1 ORDER BY seq, id",
                   order_uuid, [](const sql::Stmt& s) -> std::optional<ReceiptPayment> {
                     if (!s.IsText(0) || !s.IsInt(1) || !s.IsInt(2)) return std::nullopt;
                     return ReceiptPayment{s.Text(0), s.Int(1), s.Int(2)};
                   });
}

// The inner join supplies the code, so a transaction without a matching voucher row gives no line.
Result<std::vector<ReceiptVoucherLine>> ReadVoucherLines(sql::Db& db, std::string_view order_uuid) {
  return OrderRows(db,
                   "SELECT t.kind, v.code, t.balance_after FROM voucher_tx AS t "
                   "JOIN vouchers AS v ON v.id = t.voucher_id "
                   "WHERE t.order_uuid = ?1 ORDER BY t.id",
                   order_uuid, [](const sql::Stmt& s) -> std::optional<ReceiptVoucherLine> {
                     if (!s.IsText(0) || !s.IsText(1) || !s.IsInt(2)) return std::nullopt;
                     return ReceiptVoucherLine{s.Text(0), s.Text(1), s.Int(2)};
                   });
}

Result<std::vector<ReceiptLoyaltyLine>> ReadLoyaltyLines(sql::Db& db, std::string_view order_uuid) {
  return OrderRows(db,
                   "SELECT kind, delta, points_after FROM loyalty_tx "
                   "WHERE order_uuid = ?1 ORDER BY id",
                   order_uuid, [](const sql::Stmt& s) -> std::optional<ReceiptLoyaltyLine> {
                     if (!s.IsText(0) || !s.IsInt(1) || !s.IsInt(2)) return std::nullopt;
                     return ReceiptLoyaltyLine{s.Text(0), s.Int(1), s.Int(2)};
                   });
}

// The goods of the cancelled order; none when that order cannot be read.
Result<std::optional<CancelledGoods>> ReadCancelledGoods(sql::Db& db, std::string_view order_uuid) {
  // This query doubles as the existence check: no row, or a discount that is not an integer, gives
  // an empty optional, and VatBreakdown then falls back to the cancellation's own lines. Only a
  // failing query is an error.
  auto discount = OrderRows(db, "SELECT discount_cents FROM orders WHERE client_uuid = ?1",
                            order_uuid, [](const sql::Stmt& s) -> std::optional<int64_t> {
                              if (!s.IsInt(0)) return std::nullopt;
                              return s.Int(0);
                            });
  if (!discount) return Fail(discount.error());
  if (discount->empty()) return std::optional<CancelledGoods>();
  auto lines = ReadItems(db, order_uuid);
  if (!lines) return Fail(lines.error());
  return std::optional<CancelledGoods>(CancelledGoods{std::move(*lines), discount->front()});
}

// ---- text ----

// Lines split at LF (a CR before it goes with the trim), trimmed, empty ones dropped.
std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The last line may lack an LF: end then becomes the text size, and start moves one past it,
  // which ends the loop. "A\r\n\n B" gives "A" and "B".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

// "2026-03-05T14:07:09+00:00" gives "05.03.2026 14:07", as stored (UTC).
std::string DateTimeColumn(std::string_view sold_at) {
  std::string date;
  // The length checks keep substr from throwing on a short value. Fewer than 10 characters give an
  // empty date and fewer than 16 an empty time; the digits themselves are not checked.
  if (sold_at.size() >= 10) {
    date = std::string(sold_at.substr(8, 2)) + "." + std::string(sold_at.substr(5, 2)) + "." +
           std::string(sold_at.substr(0, 4));
  }
  std::string time;
  if (sold_at.size() >= 16) time = std::string(sold_at.substr(11, 5));
  return date + " " + time;
}

// Every method other than card and voucher, an unknown one included, prints as cash.
std::string PaymentLabel(std::string_view method) {
  if (method == "card") return "Karte";
  if (method == "voucher") return "Gutschein";
  return "Bar";
}

// A redemption and any unknown kind fall through to the remaining balance; a voided voucher shows
// no amount.
std::string VoucherRight(const ReceiptVoucherLine& v) {
  if (v.kind == "sale" || v.kind == "storno") return "Guthaben " + FormatCents(v.balance_after);
  if (v.kind == "void") return "entwertet";
  return "Rest " + FormatCents(v.balance_after);
}

std::string LoyaltyLabel(std::string_view kind) {
  if (kind == "redeem") return "Punkte eingelöst";
  if (kind == "storno") return "Punkte zurückgebucht";
  return "Treuepunkte";
}

// Zero counts as positive and gives "+0"; a negative number brings its own minus from to_string.
std::string Signed(int64_t n) { return (n >= 0 ? "+" : "") + std::to_string(n); }

// CharCount rather than size() measures the text, because an umlaut takes two bytes in UTF-8 and
// would shift the column. Text at or over the width is returned uncut.
std::string PadLeft(std::string_view text, size_t width) {
  const size_t n = CharCount(text);
  return n >= width ? std::string(text) : std::string(width - n, ' ') + std::string(text);
}

std::string PadRight(std::string_view text, size_t width) {
  const size_t n = CharCount(text);
  return n >= width ? std::string(text) : std::string(text) + std::string(width - n, ' ');
}

void AddVenueBlock(PrintedText& out, const ReceiptData& r) {
  // Nothing may be printed before this line, since EscposReceipt removes the first line of the
  // text.
  out.VenueName(r.venue_name);
  for (const auto& line : TextLines(r.biz_address)) out.Centered(line);
  if (std::string tax_id = Trim(r.biz_tax_id); !tax_id.empty()) out.Centered("St.-Nr. " + tax_id);
  if (!r.location_name.empty() && !r.register_name.empty()) {
    out.Centered(r.location_name + " \u00B7 " + r.register_name);
  } else if (!r.location_name.empty() || !r.register_name.empty()) {
    // At least one of the two names is empty here, so joining them gives just the one that is set,
    // without the dot.
    out.Centered(r.location_name + r.register_name);
  }
  for (const auto& line : TextLines(r.receipt_header)) out.Centered(line);
  out.Line("");
}

void AddOrderHead(PrintedText& out, const ReceiptData& r) {
  if (r.training) {
    out.Centered("*** SCHULUNG - KEIN VERKAUF ***");
    out.Line("");
  }
  if (r.is_storno) {
    out.Centered("*** STORNO ***");
    out.Line("");
  }
  out.Pair("Bon: " + r.receipt_no, DateTimeColumn(r.sold_at));
  // A table label takes the place of the register name, which then appears only in the venue
  // block.
  out.Pair(r.dine_in ? "Im Haus" : "Außer Haus", r.table_label ? *r.table_label : r.register_name);
  if (r.staff_name && !r.staff_name->empty()) out.Pair("Es bediente Sie", *r.staff_name);
  if (r.customer_name && !r.customer_name->empty()) out.Pair("Kunde", *r.customer_name);
}

void AddItems(PrintedText& out, const ReceiptData& r) {
  for (const auto& line : r.item_lines) {
    out.Pair(std::to_string(line.qty) + " x " + line.name,
             FormatCents(Clamp64(LineAmount(line))) + " " + TaxLetter(line.tax_rate));
    // The unit price is shown only where it differs from the line amount: 3 at 250 cents print 750
    // with 250 below, while a single piece needs no second line.
    if (line.qty >= 2) out.Line("      à " + FormatCents(line.price_cents));
  }
}

void AddTotals(PrintedText& out, const ReceiptData& r) {
  // Without discount and tip the subtotal is left out and SUMME stands alone.
  if (r.discount_cents != 0 || r.tip_cents != 0) {
    out.Pair("Zwischensumme", FormatCents(Clamp64(GoodsTotal(r.item_lines))));
    // A cancellation stores the discount negated; it shows that stored value's negation
    // so the line reads as the counterpart of the cancelled receipt's.
    if (r.discount_cents != 0) {
      out.Pair("Rabatt", r.is_storno ? FormatCents(Negate(r.discount_cents))
                                     : "-" + FormatCents(r.discount_cents));
    }
    if (r.tip_cents != 0) out.Pair("Trinkgeld", FormatCents(r.tip_cents));
  }
  // This is the total stored with the order, not a sum of the lines above.
  out.Pair("SUMME", FormatCents(r.total_cents) + " EUR");
}

void AddPayments(PrintedText& out, const ReceiptData& r) {
  Wide given = 0;
  Wide paid = 0;
  for (const auto& p : r.payments) {
    out.Pair(PaymentLabel(p.method), FormatCents(p.amount_cents));
    given += p.given_cents;
    paid += p.amount_cents;
  }
  // One payment of 1500 cents with 2000 given prints 2000 as "Gegeben" and 500 as "Rückgeld"; with
  // exactly 1500 given, the second line is left out.
  if (given > 0) {
    out.Pair("Gegeben", FormatCents(Clamp64(given)));
    const Wide change = given - (paid < given ? paid : given);
    if (change > 0) out.Pair("Rückgeld", FormatCents(Clamp64(change)));
  }
}

void AddVoucherAndLoyalty(PrintedText& out, const ReceiptData& r) {
  // The flag is collected over all lines, so the tax note appears once after them, however many
  // vouchers were sold.
  bool sold_voucher = false;
  for (const auto& v : r.voucher_lines) {
    out.Pair("Gutschein " + v.code, VoucherRight(v));
    sold_voucher = sold_voucher || v.kind == "sale";
  }
  if (sold_voucher) {
    out.Centered("Mehrzweck-Gutschein:");
    out.Centered("USt. erst bei Einloesung");
  }
  for (const auto& l : r.loyalty_lines) {
    out.Pair(LoyaltyLabel(l.kind),
             Signed(l.delta) + " (Stand " + std::to_string(l.points_after) + ")");
  }
}

void AddFooter(PrintedText& out, const ReceiptData& r) {
  auto footer = TextLines(r.receipt_footer);
  // TextLines drops blank lines, so a footer of spaces or line breaks alone also gets this
  // default.
  if (footer.empty()) footer = {"Vielen Dank für Ihren Besuch!", "Wenu Kasse"};
  for (const auto& line : footer) out.Centered(line);
  out.Line("");
  // Printed under a custom footer as well as under the default one.
  out.NoTseFooter();
}

}  // namespace

// Any failure while reading the order row itself answers kNotFound, whereas the later queries pass
// on their own errors. The LEFT JOIN keeps an order without a customer, whose name then arrives as
// NULL.
Result<ReceiptData> LoadReceiptOrder(sql::Db& db, std::string_view order_uuid) {
  auto head = sql::Query(
      db,
      "SELECT o.receipt_no, o.sold_at, o.total_cents, o.dine_in, o.discount_cents, o.tip_cents, "
      "o.storno_of, o.table_label, o.training, o.staff_name, c.name "
      "FROM orders AS o LEFT JOIN customers AS c ON c.id = o.customer_id "
      "WHERE o.client_uuid = ?1",
      order_uuid);
  if (!head) return Fail(kNotFound);
  auto row = head->Step();
  // The first test catches a failed step, the second a query that found no order.
  if (!row || !*row) return Fail(kNotFound);
  const sql::Stmt& h = *head;
  // One column of the wrong type rejects the whole order, stricter than for its lines, where just
  // the row is skipped. Only the OptText columns may be NULL.
  if (!h.IsText(0) || !h.IsText(1) || !h.IsInt(2) || !h.IsInt(3) || !h.IsInt(4) || !h.IsInt(5) ||
      !h.IsOptText(6) || !h.IsOptText(7) || !h.IsInt(8) || !h.IsOptText(9) || !h.IsOptText(10)) {
    return Fail(kNotFound);
  }
  ReceiptData r;
  r.receipt_no = h.Text(0);
  r.sold_at = h.Text(1);
  r.total_cents = h.Int(2);
  r.dine_in = h.Int(3) == 1;
  r.discount_cents = h.Int(4);
  r.tip_cents = h.Int(5);
  const std::optional<std::string> storno_of = h.OptText(6);
  // A reference to another order is what makes this one a cancellation, whatever the sign of its
  // amounts.
  r.is_storno = storno_of.has_value();
  r.table_label = h.OptText(7);
  r.training = h.Int(8) == 1;
  r.staff_name = h.OptText(9);
  r.customer_name = h.OptText(10);

  auto items = ReadItems(db, order_uuid);
  if (!items) return Fail(items.error());
  r.item_lines = std::move(*items);
  auto payments = ReadPayments(db, order_uuid);
  if (!payments) return Fail(payments.error());
  r.payments = std::move(*payments);
  auto vouchers = ReadVoucherLines(db, order_uuid);
  if (!vouchers) return Fail(vouchers.error());
  r.voucher_lines = std::move(*vouchers);
  auto loyalty = ReadLoyaltyLines(db, order_uuid);
  if (!loyalty) return Fail(loyalty.error());
  r.loyalty_lines = std::move(*loyalty);
  // The cancelled order is a second lookup by its own uuid. If it cannot be found, r.cancelled
  // stays empty and the load still succeeds.
  if (storno_of) {
    auto cancelled = ReadCancelledGoods(db, *storno_of);
    if (!cancelled) return Fail(cancelled.error());
    r.cancelled = std::move(*cancelled);
  }

  // The receipt names a venue even before one is set.
  r.venue_name = db::MetaGet(db, meta::kVenueName).value_or("Betrieb");
  r.location_name = db::ReadText(db, meta::kLocationName);
  r.register_name = db::ReadText(db, meta::kRegisterName);
  r.biz_address = db::ReadText(db, meta::kBizAddress);
  r.biz_tax_id = db::ReadText(db, meta::kBizTaxId);
  r.receipt_header = db::ReadText(db, meta::kReceiptHeader);
  r.receipt_footer = db::ReadText(db, meta::kReceiptFooter);
  r.paper_width_mm = db::ReceiptWidthMm(db);
  return r;
}

std::string RenderReceipt(const ReceiptData& r) {
  PrintedText out(r.paper_width_mm);
  AddVenueBlock(out, r);
  AddOrderHead(out, r);
  out.Rule();
  AddItems(out, r);
  out.Rule();
  AddTotals(out, r);
  out.Rule();
  AddPayments(out, r);
  AddVoucherAndLoyalty(out, r);
  out.Rule();
  // The table brings its own line ends and column widths, so it goes in through Raw; Line would
  // add an empty line after it.
  out.Raw(VatTable(VatBreakdown(r), r.paper_width_mm));
  out.Rule();
  AddFooter(out, r);
  return out.Take();
}

// The letter links an item line to its row in the VAT table. Other rates share "C" but keep
// separate rows, told apart by the percentage column.
char TaxLetter(int64_t rate) { return rate == 7 ? 'A' : rate == 19 ? 'B' : 'C'; }

// Example: 1000 cents at 7 % and 2000 at 19 % with a discount of 100. The 7 % row takes 1000 * 100
// / 3000 = 33 and the 19 % row the remaining 67, so the gross amounts are 967 and 1933. No lines
// give no rows.
std::vector<VatRow> VatBreakdown(const std::vector<ReceiptItem>& lines, int64_t discount_cents) {
  std::map<int64_t, Wide> goods_by_rate;
  for (const auto& line : lines) goods_by_rate[line.tax_rate] += LineAmount(line);
  const int64_t total = Clamp64(GoodsTotal(lines));
  Wide rest = discount_cents;
  std::vector<VatRow> rows;
  for (auto it = goods_by_rate.begin(); it != goods_by_rate.end(); ++it) {
    const int64_t goods = Clamp64(it->second);
    Wide share = 0;
    // The map is sorted by rate, so the highest rate takes the remainder. This absorbs the cents
    // lost to truncation and makes the shares add up to exactly the discount.
    if (std::next(it) == goods_by_rate.end()) {
      share = rest;
    } else if (total >= 1) {
      share = static_cast<Wide>(goods) * discount_cents / total;  // truncates toward zero
      rest -= share;
    }
    VatRow row;
    row.rate = it->first;
    row.letter = TaxLetter(row.rate);
    row.gross_cents = Clamp64(goods - share);
    // Net is derived from gross: 967 / 1.07 = 903.74 rounds to 904. A stored rate of -100 divides
    // by zero, and RoundToCents turns the resulting NaN or infinity into a valid integer.
    row.net_cents = RoundToCents(static_cast<double>(row.gross_cents) /
                                 (1.0 + static_cast<double>(row.rate) / 100.0));
    // Tax is the difference, not a second rounding, so net and tax add up to gross: 967 - 904 =
    // 63.
    row.tax_cents = Clamp64(static_cast<Wide>(row.gross_cents) - row.net_cents);
    rows.push_back(row);
  }
  return rows;
}

std::vector<VatRow> VatBreakdown(const ReceiptData& r) {
  if (!r.is_storno) return VatBreakdown(r.item_lines, r.discount_cents);
  // A cancellation's rows are the cancelled receipt's, negated, so they add up to its total.
  std::vector<VatRow> rows =
      r.cancelled ? VatBreakdown(r.cancelled->item_lines, r.cancelled->discount_cents)
                  : VatBreakdown(r.item_lines, Negate(r.discount_cents));
  // Negating after the split keeps each rounded cent where the cancelled receipt had it: 1000 +
  // 190 = 1190 becomes -1000, -190 and -1190.
  for (auto& row : rows) {
    row.net_cents = Negate(row.net_cents);
    row.tax_cents = Negate(row.tax_cents);
    row.gross_cents = Negate(row.gross_cents);
  }
  return rows;
}

std::string VatTable(const std::vector<VatRow>& rows, int paper_width_mm) {
  struct Widths {
    size_t letter, rate, net, tax, gross;
  };
  // Each set of widths, plus one for the percent sign, fills the line exactly: 2+4+1+8+8+9 = 32
  // and 3+6+1+11+11+10 = 42. Changing one column means adjusting another.
  const Widths w =
      LineWidth(paper_width_mm) == 32 ? Widths{2, 4, 8, 8, 9} : Widths{3, 6, 11, 11, 10};
  std::string out = PadRight("St", w.letter) + PadLeft("Satz", w.rate + 1) +
                    PadLeft("Netto", w.net) + PadLeft("Steuer", w.tax) +
                    PadLeft("Brutto", w.gross) + "\n";
  for (const auto& row : rows) {
    out += PadRight(std::string(1, row.letter), w.letter) +
           PadLeft(std::to_string(row.rate), w.rate) + "%" +
           PadLeft(FormatCents(row.net_cents), w.net) + PadLeft(FormatCents(row.tax_cents), w.tax) +
           PadLeft(FormatCents(row.gross_cents), w.gross) + "\n";
  }
  return out;
}

std::string EscposReceipt(const ReceiptData& r, std::string_view logo_raster, bool drawer_pulse) {
  // The text without its first line (the centred venue, printed above in double size),
  // its lines joined by LF without one after the last.
  const std::string text = RenderReceipt(r);
  // These are views into text, which must stay alive and unchanged until body is built.
  std::vector<std::string_view> lines;
  // The loop ends at the text size, so the final LF does not produce an extra empty line; empty
  // lines in the middle are kept.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  std::string body;
  // Starts at 1 to leave out the venue line. The LF goes before every line but the first one kept,
  // so "V\nA\n\nB\n" becomes "A\n\nB".
  for (size_t i = 1; i < lines.size(); ++i) {
    if (i > 1) body += '\n';
    body += lines[i];
  }
  return escpos::TitledJob(ToUpper(r.venue_name), logo_raster, body, drawer_pulse);
}

// Uses the same PrintedText and TitledJob as a receipt, so the page exercises the layout and job
// format that real receipts use.
std::string BuildTestPage(std::string_view venue_name, std::string_view register_name,
                          int paper_width_mm, bool drawer_pulse) {
  PrintedText out(paper_width_mm);
  out.Centered("TESTDRUCK");
  out.Line("");
  out.Pair("Betrieb:", venue_name);
  out.Pair("Kasse:", register_name);
  out.Pair("Papier:", std::to_string(paper_width_mm) + " mm");
  // The dashes span the full line for the given paper width, so a wrong width setting shows on
  // paper.
  out.Rule();
  out.Line("Umlaute:  ä ö ü Ä Ö Ü ß");
  out.Line("Ziffern:  0123456789");
  out.Pair("Beispielpreis", "12,34 EUR");
  out.Rule();
  out.Centered("Wenn Sie das lesen koennen,");
  out.Centered("ist der Drucker richtig");
  out.Centered("eingerichtet.");
  out.Line("");
  if (drawer_pulse) {
    out.Centered("Die Kassenlade sollte");
    out.Centered("jetzt aufgesprungen sein.");
  }
  // The title is fixed and the logo left empty; the venue name appears only in the body.
  return escpos::TitledJob("WENU KASSE", "", out.Take(), drawer_pulse);
}

}  // namespace wk::receipt
