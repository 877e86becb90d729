/*
 * Keeps the open tabs of the restaurant's tables in the database, from the first round to payment
 * or removal. A round is priced, stored as positions under the table's open tab, taken from stock
 * and sent to the kitchen in one transaction. Payment and removal both lower or delete positions
 * through TakeOff and then let CloseIfEmpty end the tab once no row is left. The functions share
 * no state in memory: what ties them together is the tab's uuid, its status 'open' and the write
 * lock each of these changes takes before it reads.
 */
#include "tables/tabs.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/clock.h"
#include "base/json.h"
#include "base/text.h"
#include "inventory/inventory.h"
#include "kitchen/tickets.h"
#include "menu/master.h"
#include "platform/uuid.h"
#include "store/audit.h"
#include "store/meta_keys.h"

namespace wk::tabs {
namespace {

constexpr char kTablePrefix[] = "Tisch ";
// The cap for one line of a round, not for the whole tab: PriceRound turns a line of 150 into 99,
// while a second round may add the same item again.
constexpr int64_t kMaxQty = 99;

// The uuid of the open tab of a label; none when there is none or the look-up fails.
std::optional<std::string> OpenTabOf(sql::Db& db, std::string_view label,
                                     std::string* opened_at = nullptr) {
  auto stmt = sql::Query(
      db, "SELECT client_uuid, opened_at FROM tabs WHERE table_label = ?1 AND status = 'open'",
      label);
  if (!stmt) return std::nullopt;
  auto row = stmt->Step();
  if (!row || !*row || !stmt->IsText(0)) return std::nullopt;
  // Written only when a tab is found, so a caller must set its own starting value; a time that is
  // not text becomes empty and does not hide the tab.
  if (opened_at) *opened_at = stmt->IsText(1) ? stmt->Text(1) : "";
  return stmt->Text(0);
}

// The finite check has to come first, since a clamp would hand NaN through and it would reach the
// database. NaN and both infinities become 50, while finite values stop at the edge: 120 becomes
// 97 and -5 becomes 3.
double PlanCoordinate(double v) {
  if (!std::isfinite(v)) return 50;
  return std::clamp(v, 3.0, 97.0);
}

// A position as the payment and the removal read it.
struct OpenPosition {
  int64_t id = 0;
  std::string name;
  int64_t price_cents = 0;
  int64_t qty = 0;
  int64_t tax_rate = 0;
  std::optional<std::string> item_id;
};

// The order by round and id carries over to the order lines when a whole tab is paid. Name, price
// and tax rate come from the position itself, so a later change of the menu does not alter what
// the guest owes.
Result<std::vector<OpenPosition>> ReadOpenPositions(sql::Db& db, std::string_view tab_uuid) {
  auto stmt = sql::Query(db,
                         "SELECT id, name, price_cents, qty, tax_rate, item_id FROM tab_items "
                         "WHERE tab_uuid = ?1 ORDER BY round, id",
                         tab_uuid);
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<OpenPosition> {
    // A quantity below 1 is no open position: it is neither booked nor paid.
    if (!(s.IsInt(0) && s.IsText(1) && s.IsInt(2) && s.IsInt(3) && s.IsInt(4) && s.IsOptText(5)) ||
        s.Int(3) < 1)
      return std::nullopt;
    return OpenPosition{s.Int(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.OptText(5)};
  });
}

// Lowers a position by `qty` or deletes it when nothing would stay open.
Status TakeOff(sql::Db& db, int64_t id, int64_t qty, int64_t open_qty) {
  // With 3 open, taking 1 leaves 2 and taking 3 deletes the row. The choice rests on open_qty
  // while the UPDATE subtracts from the stored value, so open_qty must have been read in the same
  // write transaction.
  if (qty < open_qty)
    return sql::Run(db, "UPDATE tab_items SET qty = qty - ?1 WHERE id = ?2", qty, id);
  return sql::Run(db, "DELETE FROM tab_items WHERE id = ?1", id);
}

// Closes the tab as `status` when no position is left on it.
Status CloseIfEmpty(sql::Db& db, std::string_view tab_uuid, std::string_view status) {
  // Must run after TakeOff and in its transaction, so that the count already reflects the removal.
  // A part payment leaves rows behind and returns Ok with the tab still open.
  auto left = CountTabItems(db, tab_uuid);
  if (!left) return Fail(left.error());
  if (*left > 0) return Ok();
  return sql::Run(db, "UPDATE tabs SET status = ?3, closed_at = ?1 WHERE client_uuid = ?2",
                  UtcNow(), tab_uuid, status);
}

}  // namespace

bool IsTableLabel(std::string_view label, int64_t table_count) {
  std::string_view prefix(kTablePrefix);
  if (label.substr(0, prefix.size()) != prefix) return false;
  std::string_view digits = label.substr(prefix.size());
  // Without a leading zero each table has exactly one spelling: "Tisch 07" would otherwise pass as
  // 7 but match none of the labels LoadTablesState builds. Three digits keep n at 999 or below, so
  // the sum cannot overflow.
  if (digits.empty() || digits.size() > 3 || digits[0] == '0') return false;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    // For "Tisch 12" n goes from 1 to 1 * 10 + 2 = 12, which passes when there are at least 12
    // tables.
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= table_count;
}

Result<std::vector<TableLayoutEntry>> LoadTableLayout(sql::Db& db) {
  auto stmt = sql::Query(db, "SELECT label, x, y, shape FROM table_layout");
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<TableLayoutEntry> {
    // SQLite may hand back a whole number as an integer, so 50 is accepted as well as 50.0.
    auto number = [&](int col) { return s.Type(col) == sql::ColumnType::kReal || s.IsInt(col); };
    if (!(s.IsText(0) && number(1) && number(2) && s.IsText(3))) return std::nullopt;
    return TableLayoutEntry{s.Text(0), s.Real(1), s.Real(2), s.Text(3)};
  });
}

Status SaveTablePosition(sql::Db& db, std::string_view label, double x, double y,
                         std::string_view shape) {
  // Only a blank label is refused; others are stored as given, untrimmed and without a look at the
  // table count.
  if (Trim(label).empty()) return Fail("Tisch fehlt.");
  // Moving a table again overwrites its one row, which relies on label being unique in
  // table_layout. A shape other than "round" is stored as "square".
  return sql::Run(
      db,
      "INSERT INTO table_layout (label, x, y, shape) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(label) DO UPDATE SET x = excluded.x, y = excluded.y, shape = excluded.shape",
      label, PlanCoordinate(x), PlanCoordinate(y), shape == "round" ? "round" : "square");
}

Status ResetTableLayout(sql::Db& db) { return sql::Run(db, "DELETE FROM table_layout"); }

TablesState LoadTablesState(sql::Db& db) {
  TablesState out;
  out.count = master::ReadTableCount(db);
  // Prepared once and bound anew for each open tab. If preparing fails, the tables still appear
  // with their tabs, only without sums. SUM over no rows is NULL, which COALESCE turns into the
  // integer 0 that the type check below expects; 2 at 350 and 1 at 420 give 1120 cents and 3
  // items.
  auto sums = sql::Stmt::Prepare(
      db,
      "SELECT COALESCE(SUM(price_cents * qty), 0), COALESCE(SUM(qty), 0) FROM tab_items "
      "WHERE tab_uuid = ?1");
  for (int64_t i = 1; i <= out.count; ++i) {
    TableState t;
    t.label = kTablePrefix + std::to_string(i);
    std::string opened_at;
    t.tab_uuid = OpenTabOf(db, t.label, &opened_at);
    if (t.tab_uuid) {
      t.opened_at = opened_at;
      if (sums) {
        // A stepped SQLite statement takes no new bindings until it is reset.
        sums->Reset();
        sums->Bind(1, *t.tab_uuid);
        auto row = sums->Step();
        if (row && *row && sums->IsInt(0) && sums->IsInt(1)) {
          t.total_cents = sums->Int(0);
          t.item_count = sums->Int(1);
        }
      }
      ++out.open_count;
    }
    out.tables.push_back(std::move(t));
  }
  return out;
}

Result<TabDetail> LoadTabDetail(sql::Db& db, std::string_view table_label) {
  TabDetail d;
  d.table_label = std::string(table_label);
  d.tab_uuid = OpenTabOf(db, table_label);
  // A free table is no error: the caller gets a detail with just the label filled in.
  if (!d.tab_uuid) return d;
  auto stmt = sql::Query(db,
                         "SELECT id, name, price_cents, qty, tax_rate, round, course FROM "
                         "tab_items WHERE tab_uuid = ?1 ORDER BY round, id",
                         *d.tab_uuid);
  if (!stmt) return Fail(stmt.error());
  auto items = sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<TabItem> {
    if (!(s.IsInt(0) && s.IsText(1) && s.IsInt(2) && s.IsInt(3) && s.IsInt(4) && s.IsInt(5) &&
          s.IsInt(6)))
      return std::nullopt;
    return TabItem{s.Int(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4), s.Int(5), s.Int(6)};
  });
  if (!items) return Fail(items.error());
  d.items = std::move(*items);
  // Summed from the rows just read, so the total always agrees with the items returned. The rounds
  // value is the highest round number, not how many are left: with only rounds 1 and 3 on the tab
  // it is 3.
  for (const auto& item : d.items) {
    d.total_cents += item.qty * item.price_cents;
    d.rounds = std::max(d.rounds, item.round);
  }
  return d;
}

// Counts tabs whatever their label, including one above the present table count, which the
// open_count of LoadTablesState leaves out. A failed query counts as 0.
int64_t CountOpenTabs(sql::Db& db) {
  return sql::QueryInt(db, "SELECT COUNT(*) FROM tabs WHERE status = 'open'").value_or(0);
}

// Counts rows, not pieces: one position with quantity 5 counts as 1.
Result<int64_t> CountTabItems(sql::Db& db, std::string_view tab_uuid) {
  return sql::QueryInt(db, "SELECT COUNT(*) FROM tab_items WHERE tab_uuid = ?1", tab_uuid);
}

// Checks and prices without writing anything, so a refusal leaves no trace.
Result<std::vector<RoundLine>> PriceRound(sql::Db& db, std::string_view table_label,
                                          const std::vector<pos::TicketLine>& lines) {
  std::vector<pos::TicketLine> kept = pos::KeepPositiveLines(lines);
  if (kept.empty()) return Fail("Keine Positionen zum Legen.");
  if (!IsTableLabel(table_label, master::ReadTableCount(db))) return Fail("Unbekannter Tisch.");
  std::vector<RoundLine> out;
  for (pos::TicketLine line : kept) {
    auto found = sql::QueryExists(db, "SELECT 1 FROM items WHERE id = ?1", line.item_id);
    if (!found) return Fail(found.error());
    if (!*found) continue;  // an item gone from the menu gives no position
    // Capped before pricing, so the tab, the stock and the kitchen all receive the same limited
    // quantity through the priced line.
    line.qty = std::min(line.qty, kMaxQty);
    auto priced = pos::PriceTicketLine(db, line, true);
    if (!priced) return Fail(priced.error());
    // A course outside 1 to 9 is moved to the nearer end: 0 becomes 1 and 12 becomes 9.
    out.push_back({line.item_id, std::move(*priced), std::clamp<int64_t>(line.course, 1, 9)});
  }
  if (out.empty()) return Fail("Keine gültigen Artikel auf der Runde.");
  return out;
}

Result<TabDetail> AddTabRound(sql::Db& db, std::string_view table_label,
                              const std::vector<pos::TicketLine>& lines) {
  // The write lock from the start: two rounds for a free table never open two tabs.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  // Priced before the tab is looked up or opened, so a round without a valid item opens no tab for
  // a free table.
  auto round_lines = PriceRound(db, table_label, lines);
  if (!round_lines) return Fail(round_lines.error());
  std::optional<std::string> tab = OpenTabOf(db, table_label);
  if (!tab) {
    tab = NewUuid();
    Status opened = sql::Run(db,
                             "INSERT INTO tabs (client_uuid, table_label, opened_at, status) "
                             "VALUES (?1, ?2, ?3, 'open')",
                             *tab, table_label, UtcNow());
    if (!opened) return Fail("Deckel nicht anlegbar: " + opened.error());
  }
  // One above the highest round still on the tab: rows of rounds 1 and 3 give 4, and a new tab
  // gives 1 because COALESCE turns the missing maximum into 0. It is worked out before the
  // inserts, so all lines of this round share it.
  int64_t round =
      sql::QueryInt(db, "SELECT COALESCE(MAX(round), 0) + 1 FROM tab_items WHERE tab_uuid = ?1",
                    *tab)
          .value_or(1);

  auto insert = sql::Stmt::Prepare(db,
                                   "INSERT INTO tab_items (tab_uuid, item_id, name, price_cents, "
                                   "qty, tax_rate, round, added_at, course) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!insert) return Fail(insert.error());
  std::vector<inventory::SoldLine> sold;
  std::vector<kds::KdsLine> kitchen;
  for (const RoundLine& line : *round_lines) {
    // The priced name, price and tax rate are frozen in the row here; payment charges these and
    // does not ask the menu again.
    const pos::PricedLine& priced = line.priced;
    insert->Reset();
    insert->Bind(1, *tab).Bind(2, line.item_id).Bind(3, priced.name).Bind(4, priced.price_cents);
    insert->Bind(5, priced.qty)
        .Bind(6, priced.tax_rate)
        .Bind(7, round)
        .Bind(8, UtcNow())
        .Bind(9, line.course);
    if (Status s = insert->Run(); !s) return Fail(s.error());
    sold.push_back({line.item_id, priced.qty});
    kitchen.push_back({priced.name, line.item_id, priced.qty, line.course});
  }
  // The round's goods leave the stock now, as a sale's do; paying the tab deducts nothing.
  if (Status s = inventory::DeductStock(db, sold); !s) return Fail(s.error());
  auto tickets = kds::CreateKdsTickets(
      db, std::string(table_label) + " · Runde " + std::to_string(round), kitchen);
  if (!tickets) return Fail(tickets.error());
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  // Raised only after the commit: a display woken earlier would fetch a list that still lacks this
  // round.
  if (*tickets) kds::RaiseChangeCounter();
  // The round is already stored at this point, so an error from this read does not mean that it
  // was refused.
  return LoadTabDetail(db, table_label);
}

Result<pos::OrderSummary> PayTabPositions(sql::Db& db, std::string_view tab_uuid,
                                          const std::optional<std::vector<PaySelection>>& selection,
                                          pos::OrderTerms terms) {
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  constexpr char kClosed[] = "Deckel nicht gefunden oder schon geschlossen.";
  auto found = sql::QueryOptText(
      db, "SELECT table_label FROM tabs WHERE client_uuid = ?1 AND status = 'open'", tab_uuid);
  // The status is checked under the write lock, so of two payments for the same tab the second
  // finds it closed once the first has emptied it. A failed look-up gives the same message.
  if (!found || !*found) return Fail(kClosed);
  std::string label = **found;

  auto positions = ReadOpenPositions(db, tab_uuid);
  if (!positions) return Fail(positions.error());
  if (positions->empty()) return Fail("Der Deckel ist leer.");

  // Points into positions, so that vector must stay unchanged until the last TakeOff is done.
  struct Chosen {
    const OpenPosition* position;
    int64_t qty;
  };
  std::vector<Chosen> chosen;
  // No selection means the whole tab, whereas a selection that is present but empty is refused
  // below.
  if (!selection) {
    for (const auto& p : *positions) chosen.push_back({&p, p.qty});
  } else {
    std::set<int64_t> seen;
    for (const auto& sel : *selection) {
      // Each entry is limited against the full open quantity on its own, so the same position
      // chosen twice with 2 of 3 would book 4.
      if (!seen.insert(sel.tab_item_id).second) return Fail("Position doppelt ausgewählt.");
      auto it = std::find_if(positions->begin(), positions->end(),
                             [&](const OpenPosition& p) { return p.id == sel.tab_item_id; });
      if (it == positions->end()) return Fail("Ausgewählte Position nicht gefunden.");
      // A quantity of 0 becomes 1, and 5 of 3 becomes 3. The bounds stay in order because
      // ReadOpenPositions accepts no quantity below 1.
      chosen.push_back({&*it, std::clamp<int64_t>(sel.qty, 1, it->qty)});
    }
    if (chosen.empty()) return Fail("Keine Positionen ausgewählt.");
  }

  std::vector<pos::PricedLine> lines;
  for (const auto& c : chosen)
    lines.push_back({c.position->name, c.position->price_cents, c.qty, c.position->tax_rate,
                     c.position->item_id});
  // Set here whatever the caller passed: a tab is paid as dine-in under its own table's label.
  terms.dine_in = true;
  terms.table_label = label;
  auto summary = pos::InsertOrder(db, lines, terms);
  if (!summary) return Fail(summary.error());
  // The quantities were read under this transaction's write lock: nobody changed them since.
  for (const auto& c : chosen)
    if (Status s = TakeOff(db, c.position->id, c.qty, c.position->qty); !s) return Fail(s.error());
  // Reached with rows left after a part payment, and then the tab stays open for the next one.
  if (Status s = CloseIfEmpty(db, tab_uuid, "paid"); !s) return Fail(s.error());
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  return summary;
}

Status RemoveTabItem(sql::Db& db, int64_t tab_item_id, int64_t qty) {
  // One transaction: the audit entry records only a removal that happened.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  constexpr char kGone[] = "Position nicht gefunden (oder Deckel schon geschlossen).";
  auto find = sql::Query(
      db,
      "SELECT ti.tab_uuid, ti.qty, ti.name, t.table_label FROM tab_items ti "
      "JOIN tabs t ON t.client_uuid = ti.tab_uuid WHERE ti.id = ?1 AND t.status = 'open'",
      tab_item_id);
  if (!find) return Fail(kGone);
  auto row = find->Step();
  // The uuid and the quantity are needed for the removal itself, while an unreadable name or label
  // below is merely left empty.
  if (!row || !*row || !find->IsText(0) || !find->IsInt(1)) return Fail(kGone);
  std::string tab_uuid = find->Text(0);
  int64_t open_qty = find->Int(1);
  std::string name = find->IsText(2) ? find->Text(2) : "";
  std::string label = find->IsText(3) ? find->Text(3) : "";

  // The inner max keeps the clamp's bounds in order when the stored quantity is 0 or less. Such a
  // row gives a take of 1, which is not below the open quantity, so TakeOff deletes it.
  int64_t take = std::clamp<int64_t>(qty, 1, std::max<int64_t>(open_qty, 1));
  if (Status s = TakeOff(db, tab_item_id, take, open_qty); !s) return s;
  // Removing the last position ends the tab as "void", which frees the table for a new tab.
  if (Status s = CloseIfEmpty(db, tab_uuid, "void"); !s) return s;
  audit::LogAudit(db, "deckel_position_entfernt", label + ": 1× " + name);
  return tx->Commit();
}

Json ToJson(const TableLayoutEntry& e) {
  return Json{{"label", e.label}, {"x", e.x}, {"y", e.y}, {"shape", e.shape}};
}

Json ToJson(const TabItem& i) {
  return Json{{"id", i.id},        {"name", i.name},         {"price_cents", i.price_cents},
              {"qty", i.qty},      {"tax_rate", i.tax_rate}, {"round", i.round},
              {"course", i.course}};
}

// Total and rounds are passed on as LoadTabDetail worked them out, so code that changes the items
// must update both itself.
Json ToJson(const TabDetail& d) {
  return Json{{"tab_uuid", d.tab_uuid},
              {"table_label", d.table_label},
              {"items", JsonList(d.items)},
              {"total_cents", d.total_cents},
              {"rounds", d.rounds}};
}

Json ToJson(const TableState& t) {
  return Json{{"label", t.label},
              {"tab_uuid", t.tab_uuid},
              {"total_cents", t.total_cents},
              {"item_count", t.item_count},
              {"opened_at", t.opened_at}};
}

Json ToJson(const TablesState& s) {
  return Json{{"count", s.count}, {"open_count", s.open_count}, {"tables", JsonList(s.tables)}};
}

}  // namespace wk::tabs
