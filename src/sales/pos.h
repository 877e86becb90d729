// Sales: line pricing, receipt numbers, booking, cancellation (Storno), the day state.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/money.h"
#include "base/result.h"
#include "store/sql.h"

namespace wk::pos {

// One ordered line as the till sends it.
struct TicketLine {
  std::string item_id;
  int64_t qty = 0;
  std::vector<std::string> option_ids;
  int64_t course = 1;
};

// One payment as the till sends it; "card" and "voucher" stay, every other method is cash.
struct PaymentIn {
  std::string method;
  int64_t amount_cents = 0;
  int64_t given_cents = 0;
  std::optional<std::string> voucher_code;
};

// The customer of a sale and the loyalty points to redeem on it.
struct CustomerUse {
  std::string id;
  int64_t redeem_points = 0;
};

// One priced line as it is booked: a snapshot that later menu changes never alter.
struct PricedLine {
  std::string name;
  int64_t price_cents = 0;
  int64_t qty = 0;
  int64_t tax_rate = 0;
  std::optional<std::string> item_id;
};

// Everything a booking needs besides its lines.
struct OrderTerms {
  std::vector<PaymentIn> payments;
  bool dine_in = true;
  std::optional<std::string> table_label;
  int64_t discount_cents = 0;
  int64_t tip_cents = 0;
  std::optional<CustomerUse> customer;
  // The open guest job this sale cashes, if any: its items reached the kitchen when it was
  // taken over. Only the sale booking reads it.
  std::optional<std::string> guest_job_id;
};

// The answer of every booking: sale, voucher sale, tab payment, cancellation.
struct OrderSummary {
  std::string client_uuid;
  std::string receipt_no;
  int64_t total_cents = 0;
  int64_t item_count = 0;
};

// The answer of a voucher sale: its receipt and the voucher's code.
struct VoucherSale {
  OrderSummary receipt;
  std::string code;
};

// One recent order of the day state.
struct OrderRow {
  std::string client_uuid;
  std::string receipt_no;
  std::string sold_at;
  int64_t total_cents = 0;
  int64_t item_count = 0;
  std::string payment_method;
  bool synced = false;
  bool is_storno = false;
  bool stornoed = false;
  bool training = false;
};

struct PosState {
  int64_t pending = 0;
  int64_t today_count = 0;
  int64_t today_revenue_cents = 0;
  std::vector<OrderRow> recent;
};

// "card" and "voucher" stay, everything else (other letter case included) is "cash".
std::string NormalizePaymentMethod(std::string_view method);
// The lines with a quantity above 0, in their order.
std::vector<TicketLine> KeepPositiveLines(const std::vector<TicketLine>& lines);
// Prices one line from the menu: item price plus option deltas (at least 0), name with
// the options, tax rate for dine-in or take-away. A missing item or a quantity above
// 99 is refused, naming the line.
Result<PricedLine> PriceTicketLine(sql::Db& db, const TicketLine& line, bool dine_in);
// The same for all lines of a sale, in order; the first refusal ends it.
Result<std::vector<PricedLine>> PriceTicketLines(sql::Db& db, const std::vector<TicketLine>& lines,
                                                 bool dine_in);

// The next normal receipt number (KASSE1-000042); inside the caller's transaction.
Result<std::string> NextReceiptNo(sql::Db& db);
// The next training receipt number (TRAIN-0007); inside the caller's transaction.
Result<std::string> NextTrainingNo(sql::Db& db);

// The booking core: totals, checks, receipt number, order, payments, vouchers, points,
// items. Runs inside the caller's transaction and never ends it.
Result<OrderSummary> InsertOrder(sql::Db& db, const std::vector<PricedLine>& lines,
                                 const OrderTerms& terms);
// Books a quick sale in its own transaction.
Result<OrderSummary> BookSale(sql::Db& db, const std::vector<TicketLine>& lines,
                              const OrderTerms& terms);
// Sells a voucher: the voucher and the order that sells it in one transaction.
Result<VoucherSale> SellVoucher(sql::Db& db, int64_t amount_cents,
                                const std::vector<PaymentIn>& payments);
// Cancels a booked sale with a counter-order, in its own transaction.
Result<OrderSummary> BookStorno(sql::Db& db, std::string_view order_uuid);
// The day state for the UTC date `today` ("2026-05-04"); counts orders only.
Result<PosState> LoadPosState(sql::Db& db, std::string_view today);

Json ToJson(const OrderSummary& s);
Json ToJson(const OrderRow& r);
Json ToJson(const VoucherSale& s);
Json ToJson(const PosState& s);

}  // namespace wk::pos
