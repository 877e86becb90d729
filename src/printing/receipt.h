// Receipts: the data of one booked order, its text, the VAT table, and which text the
// print jobs of a receipt and of the test page carry (the bytes are escpos.h's).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "printing/receipt_layout.h"
#include "store/sql.h"

namespace wk::receipt {

struct ReceiptItem {  // one `order_items` row
  std::string name;
  int64_t qty = 0;
  int64_t price_cents = 0;  // unit price
  int64_t tax_rate = 0;     // percent
};

struct ReceiptPayment {  // one `payments` row
  std::string method;    // "cash", "card" or "voucher"
  int64_t amount_cents = 0;
  int64_t given_cents = 0;
};

struct ReceiptVoucherLine {  // one `voucher_tx` row with its voucher's code
  std::string kind;          // "sale", "redeem", "storno" or "void"
  std::string code;
  int64_t balance_after = 0;
};

struct ReceiptLoyaltyLine {  // one `loyalty_tx` row
  std::string kind;          // "earn", "redeem" or "storno"
  int64_t delta = 0;
  int64_t points_after = 0;
};

// The goods of the receipt a cancellation cancels: its VAT rows, negated, are the
// cancellation's, so that they add up to its negative total.
struct CancelledGoods {
  std::vector<ReceiptItem> item_lines;
  int64_t discount_cents = 0;
};

// Everything the receipt of one order shows; lives for one print or preview.
struct ReceiptData {
  std::string venue_name = "Betrieb";
  std::string location_name;
  std::string register_name;
  std::string biz_address;
  std::string biz_tax_id;
  std::string receipt_header;
  std::string receipt_footer;
  std::string receipt_no;
  std::string sold_at;  // RFC 3339, UTC
  int64_t total_cents = 0;
  int64_t discount_cents = 0;
  int64_t tip_cents = 0;
  bool dine_in = false;
  bool training = false;
  bool is_storno = false;
  std::optional<std::string> table_label;
  std::optional<std::string> staff_name;
  std::optional<std::string> customer_name;
  std::vector<ReceiptItem> item_lines;
  std::vector<ReceiptPayment> payments;
  std::vector<ReceiptVoucherLine> voucher_lines;
  std::vector<ReceiptLoyaltyLine> loyalty_lines;
  int paper_width_mm = 80;
  // Set on a cancellation whose cancelled order could be read; without it a cancellation
  // takes its own copied lines and the negation of its own discount.
  std::optional<CancelledGoods> cancelled;
};

// One row of the VAT table.
struct VatRow {
  int64_t rate = 0;
  int64_t net_cents = 0;
  int64_t tax_cents = 0;
  int64_t gross_cents = 0;
  char letter = 'C';
};

// Reads the receipt of the order with this `client_uuid`; "Bon nicht gefunden." when
// there is none. Reads only.
Result<ReceiptData> LoadReceiptOrder(sql::Db& db, std::string_view order_uuid);
// The receipt as text for its paper width; every line ends with LF.
std::string RenderReceipt(const ReceiptData& r);

// "A" for 7 %, "B" for 19 %, "C" for every other rate.
char TaxLetter(int64_t rate);
// The rows per rate, ascending, with the discount spread over the rates (the last rate
// takes what is left).
std::vector<VatRow> VatBreakdown(const std::vector<ReceiptItem>& lines, int64_t discount_cents);
// The receipt's rows; a cancellation's are the cancelled receipt's rows negated.
std::vector<VatRow> VatBreakdown(const ReceiptData& r);
// The table's header line and one line per row, each ended by LF, for the paper width.
std::string VatTable(const std::vector<VatRow>& rows, int paper_width_mm);

// The print job of a receipt: the logo raster bytes (empty: none), the venue in double
// size, the rest of the receipt text, feed and cut, then the pulse when asked.
std::string EscposReceipt(const ReceiptData& r, std::string_view logo_raster, bool drawer_pulse);
// The test page of the printer settings; its drawer lines and the pulse only with the pulse.
std::string BuildTestPage(std::string_view venue_name, std::string_view register_name,
                          int paper_width_mm, bool drawer_pulse);

}  // namespace wk::receipt
