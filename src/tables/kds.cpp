/*
 * Splits lines to prepare into one ticket per station, moves tickets through their states, lists
 * them for the displays and wakes those waiting for a change. The tickets live in the database,
 * while the change counter and the server flag exist only in this process. CreateKdsTickets relies
 * on a transaction of its caller, and CallCourse is such a caller. The order is write, commit,
 * then RaiseChangeCounter: a display released from WaitForChange any earlier would list the old
 * state and go back to waiting.
 */
#include "tables/kds.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "base/clock.h"
#include "platform/net.h"
#include "store/audit.h"
#include "store/db.h"
#include "store/meta_keys.h"

namespace wk::kds {
namespace {

// Starting at 1 makes 0 usable as "nothing seen yet": WaitForChange with seen = 0 returns at once.
std::atomic<uint64_t> g_counter{1};
std::atomic<bool> g_server_running{false};
// Guards the step from checking to sleeping, not the counter's value; that is atomic, so
// ChangeCounter reads it without this lock.
std::mutex g_wait_mutex;
std::condition_variable g_wait_cv;

std::string StationOf(sql::Db& db, const std::optional<std::string>& item_id) {
  if (!item_id) return "kueche";
  auto station = sql::QueryOptText(db, "SELECT station FROM items WHERE id = ?1", *item_id);
  // Anything other than exactly "bar" goes to the kitchen, including an item that no longer
  // exists, so no line is left without a station.
  return station && *station == "bar" ? "bar" : "kueche";
}

Status WriteTicket(sql::Db& db, std::string_view source, const std::string& station,
                   std::vector<KdsLine> lines) {
  if (Status s = sql::Run(db,
                          "INSERT INTO kds_tickets (source, created_at, status, station) VALUES "
                          "(?1, ?2, 'new', ?3)",
                          source, UtcNow(), station);
      !s)
    return s;
  // Must be read before the item inserts below, as each of them changes SQLite's last row id.
  int64_t ticket_id = db.LastInsertRowId();
  auto course = [](const KdsLine& l) { return std::max<int64_t>(l.course, 1); };
  // Stable, so lines of one course keep the order they were entered in. A, B, C, D with courses 2,
  // 1, 0, 2 are stored as B, C, A, D, since 0 counts as 1. KdsTicketList sorts by course and id
  // and so shows the same order.
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const KdsLine& a, const KdsLine& b) { return course(a) < course(b); });
  auto item = sql::Stmt::Prepare(
      db, "INSERT INTO kds_ticket_items (ticket_id, name, qty, course) VALUES (?1, ?2, ?3, ?4)");
  if (!item) return Fail(item.error());
  for (const auto& l : lines) {
    item->Reset();
    item->Bind(1, ticket_id).Bind(2, l.name).Bind(3, l.qty).Bind(4, course(l));
    if (Status s = item->Run(); !s) return s;
  }
  return Ok();
}

}  // namespace

bool KdsIsEnabled(sql::Db& db) { return db::ReadFlag(db, meta::kKdsEnabled); }

Result<bool> CreateKdsTickets(sql::Db& db, std::string_view source,
                              const std::vector<KdsLine>& lines) {
  if (!KdsIsEnabled(db) || lines.empty()) return false;
  std::map<std::string, std::vector<KdsLine>> by_station;  // ascending: bar before kueche
  for (const auto& l : lines) by_station[StationOf(db, l.item_id)].push_back(l);
  // If the second station fails, the first one's ticket is already written. The caller has to roll
  // back on an error.
  for (auto& [station, station_lines] : by_station)
    if (Status s = WriteTicket(db, source, station, std::move(station_lines)); !s)
      return Fail(s.error());
  return true;
}

Status AdvanceKdsTicket(sql::Db& db, int64_t id) {
  // The right-hand sides of an UPDATE see the row as it was before, so the test for 'working' in
  // done_at is met only on the step from working to done. A ticket already done keeps its first
  // done_at.
  Status s =
      sql::Run(db,
               "UPDATE kds_tickets SET status = CASE status WHEN 'new' THEN 'working' "
               "WHEN 'working' THEN 'done' ELSE status END, "
               "done_at = CASE WHEN status = 'working' THEN ?2 ELSE done_at END WHERE id = ?1",
               id, UtcNow());
  if (!s) return s;
  RaiseChangeCounter();
  return Ok();
}

Result<std::vector<KdsTicket>> KdsTicketList(sql::Db& db) {
  return KdsTicketList(db, std::chrono::system_clock::now());
}

// With `now` at 12:01:00, a ticket done at 12:00:30 is listed and one done at exactly 12:00:00 is
// not. A done ticket without done_at is left out too, because a comparison with NULL is not true.
Result<std::vector<KdsTicket>> KdsTicketList(sql::Db& db,
                                             std::chrono::system_clock::time_point now) {
  // Compared as instants, not as texts: the stored times carry varying fractions.
  auto tickets =
      sql::Query(db,
                 "SELECT id, source, created_at, status, station FROM kds_tickets "
                 "WHERE status <> 'done' OR julianday(done_at) > julianday(?1) ORDER BY id",
                 FormatUtc(now - std::chrono::seconds(60)));
  if (!tickets) return Fail(tickets.error());
  auto list = sql::ReadableRows(*tickets, [](const sql::Stmt& t) -> std::optional<KdsTicket> {
    if (!(t.IsInt(0) && t.IsText(1) && t.IsText(2) && t.IsText(3) && t.IsText(4)))
      return std::nullopt;
    return KdsTicket{t.Int(0), t.Text(1), t.Text(2), t.Text(3), t.Text(4), {}};
  });
  if (!list) return Fail(list.error());
  auto items = sql::Stmt::Prepare(
      db,
      "SELECT name, qty, course FROM kds_ticket_items WHERE ticket_id = ?1 ORDER BY course, id");
  if (!items) return Fail(items.error());
  for (auto& ticket : *list) {
    items->Reset();
    items->Bind(1, ticket.id);
    auto read = sql::ReadableRows(*items, [](const sql::Stmt& i) -> std::optional<KdsTicketItem> {
      // An unreadable item is dropped on its own; the ticket stays in the list with its other
      // items.
      if (!(i.IsText(0) && i.IsInt(1) && i.IsInt(2))) return std::nullopt;
      return KdsTicketItem{i.Text(0), i.Int(1), i.Int(2)};
    });
    if (!read) return Fail(read.error());
    ticket.items = std::move(*read);
  }
  return list;
}

Status CallCourse(sql::Db& db, std::string_view table_label, int64_t course) {
  if (!KdsIsEnabled(db))
    return Fail("Das Küchendisplay ist nicht aktiviert (Einstellungen → Betrieb & Bon).");
  // Course 1 or lower becomes 2, and 12 becomes 9. The ticket's title, its line and the audit
  // entry all use the clamped number.
  int64_t n = std::clamp<int64_t>(course, 2, 9);
  std::string label(table_label);
  std::string number = std::to_string(n);
  // Ticket, items and audit entry stand or fall together: no ticket without its item.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto written =
      CreateKdsTickets(db, label + " — GANG " + number + " RUFEN",
                       {KdsLine{"▶ Gang " + number + " jetzt anrichten", std::nullopt, 1, n}});
  if (!written) return Fail(written.error());
  audit::LogAudit(db, "gang_gerufen", label + ": Gang " + number);
  if (Status s = tx->Commit(); !s) return s;
  RaiseChangeCounter();
  return Ok();
}

uint64_t ChangeCounter() { return g_counter.load(); }

void RaiseChangeCounter() {
  {
    // Raised under the waiters' lock, so no waiter misses the notify between its check
    // and its sleep.
    std::lock_guard<std::mutex> lock(g_wait_mutex);
    g_counter.fetch_add(1);
  }
  // Notified after the lock is released, so woken waiters do not immediately block on it again.
  g_wait_cv.notify_all();
}

uint64_t WaitForChange(uint64_t seen, std::chrono::steady_clock::time_point deadline,
                       const std::function<bool()>& cancelled) {
  std::unique_lock<std::mutex> lock(g_wait_mutex);
  // The condition is tested before the first sleep and after every wake-up, so a counter that has
  // already moved returns without waiting. `cancelled` runs with g_wait_mutex held: it must not
  // call RaiseChangeCounter or WakeAllWaiters, which take the same lock. After a timeout or a
  // cancel the result can still equal `seen`.
  g_wait_cv.wait_until(lock, deadline, [&] { return g_counter.load() != seen || cancelled(); });
  return g_counter.load();
}

// The caller sets its cancel condition first, then calls this. The empty locked block waits out
// any waiter that is between its check and its sleep; without it the notify could fall into that
// gap and be missed.
void WakeAllWaiters() {
  { std::lock_guard<std::mutex> lock(g_wait_mutex); }
  g_wait_cv.notify_all();
}

// Test and set are one step, so of two starts at the same moment only one gets false.
bool MarkServerStarting() { return g_server_running.exchange(true); }
void ClearServerRunning() { g_server_running.store(false); }
bool KdsServerRunning() { return g_server_running.load(); }

std::vector<std::string> KdsUrlList() {
  std::vector<std::string> out;
  const std::string port = std::to_string(kKdsPort);
  if (auto ip = platform::LanAddress()) out.push_back("http://" + *ip + ":" + port);
  // Added regardless of the LAN lookup, so the list is never empty.
  out.push_back("http://localhost:" + port);
  return out;
}

Json ToJson(const KdsTicketItem& i) {
  return Json{{"name", i.name}, {"qty", i.qty}, {"course", i.course}};
}

Json ToJson(const KdsTicket& t) {
  return Json{{"id", t.id},         {"source", t.source},   {"created_at", t.created_at},
              {"status", t.status}, {"station", t.station}, {"items", JsonList(t.items)}};
}

}  // namespace wk::kds
