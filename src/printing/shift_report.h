// The X and Z reports as printed text, laid out from the figures the shift module reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wk::report {

// One line of the cash count: pieces of one denomination.
struct CountLine {
  int64_t denom_cents = 0;
  int64_t count = 0;
};

// The figures of one shift, computed from its bookings each time.
struct ShiftTotals {
  int64_t sales_count = 0;
  int64_t sales_total_cents = 0;
  int64_t cash_total_cents = 0;
  int64_t card_total_cents = 0;
  int64_t voucher_total_cents = 0;
  int64_t tip_total_cents = 0;
  int64_t discount_total_cents = 0;
  int64_t storno_count = 0;
  int64_t storno_total_cents = 0;
  int64_t movements_cents = 0;
};

// The cash count of a close: counted, expected and their difference.
struct CashCount {
  int64_t counted_cents = 0;
  int64_t expected_cents = 0;
  int64_t diff_cents = 0;
};

// What both reports show between their head and their end.
struct ShiftBody {
  ShiftTotals totals;
  int64_t opening_float_cents = 0;
  int64_t expected_cents = 0;
  int64_t voucher_sales_cents = 0;  // multi-purpose vouchers sold; 0 prints no line
  int64_t goods_cost_cents = 0;     // calculated; 0 or less prints no line
  int64_t open_tabs = 0;
};

// The register both reports are headed with.
struct ReportHead {
  std::string venue_name;
  std::string register_name;
  int paper_width_mm = 80;
};

// The interim report of the open shift.
struct XReport {
  ReportHead head;
  std::string opened_at;   // RFC 3339, UTC
  std::string printed_at;  // RFC 3339, UTC
  ShiftBody body;
};

// The closing report of a shift.
struct ZReport {
  ReportHead head;
  int64_t z_number = 0;
  std::string closed_at;  // RFC 3339, UTC
  std::string opened_at;  // RFC 3339, UTC
  ShiftBody body;
  std::vector<CountLine> counting;  // lines with a count below 1 print nothing
  CashCount cash;
};

// The body both reports share, for the paper width; every line ends with LF.
std::string ShiftBodyText(int paper_width_mm, const ShiftBody& b);
// The X report's text.
std::string XReportText(const XReport& x);
// The Z report's text; every counted line's amount must fit in 64 bits.
std::string ZReportText(const ZReport& z);

}  // namespace wk::report
