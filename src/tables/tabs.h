// Tables and their tabs: table labels and plan, the open work list of each table until
// it is paid, rounds, payments of chosen positions and removals.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "sales/pos.h"
#include "store/sql.h"

namespace wk::tabs {

// "Tisch 1" … "Tisch {count}", byte for byte.
bool IsTableLabel(std::string_view label, int64_t table_count);

struct TableLayoutEntry {
  std::string label;
  double x = 0;
  double y = 0;
  std::string shape;
};

Result<std::vector<TableLayoutEntry>> LoadTableLayout(sql::Db& db);
Status SaveTablePosition(sql::Db& db, std::string_view label, double x, double y,
                         std::string_view shape);
Status ResetTableLayout(sql::Db& db);

struct TabItem {
  int64_t id = 0;
  std::string name;
  int64_t price_cents = 0;
  int64_t qty = 0;
  int64_t tax_rate = 0;
  int64_t round = 0;
  int64_t course = 1;
};

struct TabDetail {
  std::optional<std::string> tab_uuid;
  std::string table_label;
  std::vector<TabItem> items;
  int64_t total_cents = 0;
  int64_t rounds = 0;
};

struct TableState {
  std::string label;
  std::optional<std::string> tab_uuid;
  int64_t total_cents = 0;
  int64_t item_count = 0;
  std::optional<std::string> opened_at;
};

struct TablesState {
  int64_t count = 0;
  int64_t open_count = 0;
  std::vector<TableState> tables;
};

// A position to pay and how many of it.
struct PaySelection {
  int64_t tab_item_id = 0;
  int64_t qty = 0;
};

// Every table with its open tab, if any; never fails (a failed look-up shows a free table).
TablesState LoadTablesState(sql::Db& db);
// The open tab of any label, or an empty detail.
Result<TabDetail> LoadTabDetail(sql::Db& db, std::string_view table_label);
// The number of open tabs of the register, every table label included; a failure is 0.
int64_t CountOpenTabs(sql::Db& db);
Result<int64_t> CountTabItems(sql::Db& db, std::string_view tab_uuid);

// One line of a round as it is written: the priced position and its course.
struct RoundLine {
  std::string item_id;
  pos::PricedLine priced;
  int64_t course = 1;
};
// Every check of a round, without writing: positive lines, the table, each line priced
// (items gone from the menu skipped), at least one position left.
Result<std::vector<RoundLine>> PriceRound(sql::Db& db, std::string_view table_label,
                                          const std::vector<pos::TicketLine>& lines);
// Lays the lines on the table's tab as its next round, with their kitchen tickets.
Result<TabDetail> AddTabRound(sql::Db& db, std::string_view table_label,
                              const std::vector<pos::TicketLine>& lines);
// Books the chosen positions (none: the whole tab) as one dine-in receipt.
Result<pos::OrderSummary> PayTabPositions(sql::Db& db, std::string_view tab_uuid,
                                          const std::optional<std::vector<PaySelection>>& selection,
                                          pos::OrderTerms terms);
// Takes units of a position off its open tab; the last one voids the tab.
Status RemoveTabItem(sql::Db& db, int64_t tab_item_id, int64_t qty);

Json ToJson(const TableLayoutEntry& e);
Json ToJson(const TabItem& i);
Json ToJson(const TabDetail& d);
Json ToJson(const TableState& t);
Json ToJson(const TablesState& s);

}  // namespace wk::tabs
