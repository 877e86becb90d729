// Shifts and cash: opening float, cash movements, the cash count, X and Z reports.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "printing/shift_report.h"
#include "store/sql.h"

namespace wk::shift {

// The figures the reports print are plain data of the printing layer.
using CountLine = report::CountLine;
using ShiftTotals = report::ShiftTotals;
using CashCount = report::CashCount;

// What `shift_state` answers.
struct ShiftState {
  bool open = false;
  std::optional<std::string> uuid;
  std::optional<std::string> opened_at;
  int64_t opening_float_cents = 0;
  int64_t sales_count = 0;
  int64_t sales_total_cents = 0;
  int64_t cash_total_cents = 0;
  int64_t card_total_cents = 0;
  int64_t movements_cents = 0;
  int64_t expected_cash_cents = 0;
};

// The stored part of a shift row the operations work from.
struct ShiftRow {
  std::string opened_at;
  int64_t opening_float_cents = 0;
  std::optional<std::string> closed_at;
};

// One shift's row; a missing row, a NULL `opened_at` or a database error fails.
Result<ShiftRow> QueryShiftRow(sql::Db& db, std::string_view shift_uuid);
// The shift's totals; a query that fails counts 0 for its own figure.
ShiftTotals ComputeShiftTotals(sql::Db& db, std::string_view shift_uuid);
// The same totals for figures that are stored; a query that fails fails with its message.
Result<ShiftTotals> ReadShiftTotals(sql::Db& db, std::string_view shift_uuid);
// Counted cash (lines with a count of 1 or more), expected cash and the difference.
// A product or sum beyond the money ceiling is refused.
Result<CashCount> CountCash(const std::vector<CountLine>& counting, int64_t opening_float_cents,
                            const ShiftTotals& totals);
// The count as stored with the closed shift: a compact JSON array, every line kept.
std::string CountingJson(const std::vector<CountLine>& counting);

// Opens a shift with the float (a negative float counts 0) at `now`; the new shift's id.
Result<std::string> StartShift(sql::Db& db, int64_t opening_float_cents, std::string_view now);
// Books a deposit, or a withdrawal when `kind` is exactly "out", on the open shift.
Status BookCashMovement(sql::Db& db, std::string_view kind, int64_t amount_cents,
                        std::string_view reason, std::string_view now);
// The open shift with its figures; an empty state without one.
Result<ShiftState> LoadShiftState(sql::Db& db);
// The interim report of the open shift, printed at `now`; writes nothing.
Result<std::string> XReportText(sql::Db& db, std::string_view now);
// Closes the open shift at `now` with the count and answers the Z report text. Every
// step from reading the shift to ending it runs in one write transaction.
Result<std::string> FinishShift(sql::Db& db, const std::vector<CountLine>& counting,
                                std::string_view now);

Json ToJson(const ShiftState& s);

}  // namespace wk::shift
