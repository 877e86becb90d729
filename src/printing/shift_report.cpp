/*
 * Lays out shift figures as text for a receipt printer of a given paper width. Both reports begin
 * with the same head and carry the same body, which `ShiftBodyText` builds as a text of its own
 * and `AddRuledBody` places in the report, so head and body must use one width. The code reads no
 * database: apart from the goods quota and the amount of each counted line, it prints the totals
 * as the caller hands them in.
 */
#include "printing/shift_report.h"

#include <cstdio>
#include <string_view>

#include "base/clock.h"
#include "base/money.h"
#include "printing/receipt_layout.h"

namespace wk::report {
namespace {

// HH:MM of an RFC 3339 text (its UTC clock time); empty when the text is too short.
std::string ClockOf(std::string_view rfc3339) {
  // Characters 0 to 10 hold the date and the "T", so the clock time starts at 11; 16 characters
  // are just enough for it.
  return rfc3339.size() >= 16 ? std::string(rfc3339.substr(11, 5)) : std::string();
}

// Goods cost as a share of the sales, one decimal, decimal comma: "31,4%".
std::string Quota(int64_t goods_cents, int64_t sales_cents) {
  char buf[64];
  // Sales must be above 0, which `ShiftBodyText` checks before it calls. 314 of 1000 cents gives
  // "31.4%", and the loop below then swaps the point for a comma.
  std::snprintf(buf, sizeof buf, "%.1f%%",
                static_cast<double>(goods_cents) * 100.0 / static_cast<double>(sales_cents));
  std::string out = buf;
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::string CountLabel(const CountLine& c) {
  // 50 gives "50 ct", 200 gives "2 EUR".
  if (c.denom_cents < 100) return std::to_string(c.denom_cents) + " ct";
  return std::to_string(c.denom_cents / 100) + " EUR";
}

// The venue, the report's title and the register, as both reports begin.
void AddHead(receipt::PrintedText& out, const ReportHead& head, std::string_view title) {
  out.VenueName(head.venue_name);
  out.Centered(title);
  out.Line("");
  out.Pair("Kasse", head.register_name);
}

// The shift's body between two rules, as both reports show it under their head.
void AddRuledBody(receipt::PrintedText& out, int paper_width_mm, const ShiftBody& body) {
  out.Rule();
  out.Raw(ShiftBodyText(paper_width_mm, body));
  out.Rule();
}

}  // namespace

std::string ShiftBodyText(int paper_width_mm, const ShiftBody& b) {
  const ShiftTotals& t = b.totals;
  receipt::PrintedText out(paper_width_mm);
  out.Pair("Bons", std::to_string(t.sales_count));
  out.Pair("Umsatz", FormatCents(t.sales_total_cents));
  // The test is on the count, not the amount, so cancellations that add up to 0 still show.
  if (t.storno_count > 0)
    out.Pair("davon Storno (" + std::to_string(t.storno_count) + ")",
             FormatCents(t.storno_total_cents));
  if (b.voucher_sales_cents != 0) {
    out.Pair("davon Gutschein-Verkauf", FormatCents(b.voucher_sales_cents));
    out.Line("  (Mehrzweck - USt. bei Einloesung)");
  }
  if (t.discount_total_cents != 0) out.Pair("Rabatte", FormatCents(t.discount_total_cents));
  if (t.tip_total_cents != 0) out.Pair("Trinkgeld", FormatCents(t.tip_total_cents));
  out.Rule();
  out.Pair("Bar", FormatCents(t.cash_total_cents));
  out.Pair("Karte", FormatCents(t.card_total_cents));
  if (t.voucher_total_cents != 0)
    out.Pair("Gutschein (eingelöst)", FormatCents(t.voucher_total_cents));
  out.Rule();
  // The cash sales appear a second time here as one part of the drawer's expected cash. That sum
  // is printed as passed in, not added up from these lines.
  out.Pair("Anfangsbestand", FormatCents(b.opening_float_cents));
  out.Pair("Barumsatz", FormatCents(t.cash_total_cents));
  if (t.movements_cents != 0) out.Pair("Ein-/Auszahlungen", FormatCents(t.movements_cents));
  out.Pair("SOLL-BARBESTAND", FormatCents(b.expected_cents));
  if (b.goods_cost_cents > 0) {
    out.Pair("Wareneinsatz (kalk.)", FormatCents(b.goods_cost_cents));
    // Without sales above 0 there is no share to state, so the cost line then stands alone.
    if (t.sales_total_cents > 0)
      out.Pair("Quote (v. Brutto)", Quota(b.goods_cost_cents, t.sales_total_cents));
  }
  if (b.open_tabs >= 1) out.Pair("Offene Tische (kein Umsatz)", std::to_string(b.open_tabs));
  return out.Take();
}

std::string XReportText(const XReport& x) {
  receipt::PrintedText out(x.head.paper_width_mm);
  AddHead(out, x.head, "X-BERICHT (Zwischenstand)");
  out.Pair("Schicht seit", ClockOf(x.opened_at));
  out.Pair("Gedruckt", ClockOf(x.printed_at));
  AddRuledBody(out, x.head.paper_width_mm, x.body);
  out.Centered("Kein Abschluss - nur Information");
  return out.Take();
}

std::string ZReportText(const ZReport& z) {
  receipt::PrintedText out(z.head.paper_width_mm);
  AddHead(out, z.head, "Z-BON Nr. " + std::to_string(z.z_number));
  out.Pair("Abschluss", DateAndClockOf(z.closed_at));
  out.Pair("Schicht seit", ClockOf(z.opened_at));
  AddRuledBody(out, z.head.paper_width_mm, z.body);
  out.Line("Zaehlprotokoll");
  for (const CountLine& c : z.counting) {
    if (c.count < 1) continue;
    // The close has checked every product of a counted line.
    int64_t amount = MulCents(c.count, c.denom_cents).value_or(0);
    // Three pieces of 50 cents print as "50 ct x 3" with the amount of 150 cents.
    out.Pair("  " + CountLabel(c) + " x " + std::to_string(c.count), FormatCents(amount));
  }
  out.Pair("GEZAEHLT", FormatCents(z.cash.counted_cents));
  out.Pair("SOLL", FormatCents(z.cash.expected_cents));
  // The sign picks the label: below 0 is a shortfall, above 0 a surplus. The amount is passed on
  // with its sign.
  const char* diff_label = z.cash.diff_cents == 0  ? "DIFFERENZ"
                           : z.cash.diff_cents < 0 ? "DIFFERENZ (Fehlbetrag)"
                                                   : "DIFFERENZ (Ueberschuss)";
  out.Pair(diff_label, FormatCents(z.cash.diff_cents));
  out.Rule();
  out.NoTseFooter();
  return out.Take();
}

}  // namespace wk::report
