#include "kitchen/tickets.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

#include "base/clock.h"
#include "base/json.h"
#include "platform/net.h"
#include "store/audit.h"
#include "store/meta_keys.h"
#include "store/settings.h"

namespace wk::kds {
namespace {

std::atomic<uint64_t> g_counter{1};

// The waiter sets a raise must wake. Never destroyed: a command thread may still raise
// the counter while the process ends.
struct WaiterSets {
  std::mutex mu;
  std::vector<ChangeWaiters*> open;
};
WaiterSets& Waiters() {
  static auto* sets = new WaiterSets;
  return *sets;
}

std::string StationOf(sql::Db& db, const std::optional<std::string>& item_id) {
  if (!item_id) return "kueche";
  auto station = sql::QueryOptText(db, "SELECT station FROM items WHERE id = ?1", *item_id);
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
  int64_t ticket_id = db.LastInsertRowId();
  auto course = [](const KdsLine& l) { return std::max<int64_t>(l.course, 1); };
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
  for (auto& [station, station_lines] : by_station)
    if (Status s = WriteTicket(db, source, station, std::move(station_lines)); !s)
      return Fail(s.error());
  return true;
}

Status AdvanceKdsTicket(sql::Db& db, int64_t id) {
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

Result<std::vector<KdsTicket>> KdsTicketList(sql::Db& db,
                                             std::chrono::system_clock::time_point now) {
  auto read = ReadKdsTicketList(db, now);
  if (!read) return Fail(read.error());
  return std::move(read->tickets);
}

namespace {

// The listed tickets, found through the status index whatever the history: every status
// below or above "done", and the done tickets of the last minute. The done-time text
// bound only narrows the index range (14 hours cover any zone offset); the
// instants decide, since the stored times carry varying fractions.
constexpr char kListedTickets[] =
    "SELECT id, source, created_at, status, station, "
    "CASE WHEN status = 'done' THEN (julianday(done_at) - 2440587.5) * 86400000.0 END "
    "FROM kds_tickets WHERE id IN ("
    "SELECT id FROM kds_tickets WHERE status < 'done' "
    "UNION ALL SELECT id FROM kds_tickets WHERE status > 'done' "
    "UNION ALL SELECT id FROM kds_tickets WHERE status = 'done' AND done_at >= ?2 "
    "AND julianday(done_at) > julianday(?1)) "
    "ORDER BY id";

// The items of all listed tickets at once: the ids go in as one JSON array.
constexpr char kListedItems[] =
    "SELECT i.ticket_id, i.name, i.qty, i.course FROM json_each(?1) AS t "
    "JOIN kds_ticket_items AS i ON i.ticket_id = t.value ORDER BY i.ticket_id, i.course, i.id";

struct ListedRow {
  KdsTicket ticket;
  std::optional<double> done_ms;  // done: the done instant, milliseconds since the epoch
};

}  // namespace

Result<KdsListRead> ReadKdsTicketList(sql::Db& db, std::chrono::system_clock::time_point now) {
  using std::chrono::system_clock;
  auto window_start = now - std::chrono::seconds(60);
  // Whole seconds: a text prefix sorts before every time of that second.
  std::string lower_bound = FormatUtc(window_start - std::chrono::hours(14)).substr(0, 19);
  auto rows = sql::Query(db, kListedTickets, FormatUtc(window_start), lower_bound);
  if (!rows) return Fail(rows.error());
  auto listed = sql::ReadableRows(*rows, [](const sql::Stmt& t) -> std::optional<ListedRow> {
    if (!(t.IsInt(0) && t.IsText(1) && t.IsText(2) && t.IsText(3) && t.IsText(4)))
      return std::nullopt;
    return ListedRow{KdsTicket{t.Int(0), t.Text(1), t.Text(2), t.Text(3), t.Text(4), {}},
                     t.OptReal(5)};
  });
  if (!listed) return Fail(listed.error());

  KdsListRead out;
  std::string ids = "[";
  std::unordered_map<int64_t, size_t> at;
  for (auto& row : *listed) {
    if (row.done_ms) {
      // Listed until the minute after its done instant has run out; a millisecond early,
      // so that rounding never keeps it a moment too long.
      auto drop = system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
                      std::chrono::duration<double, std::milli>(*row.done_ms))) +
                  std::chrono::seconds(60) - std::chrono::milliseconds(1);
      if (!out.first_drop || drop < *out.first_drop) out.first_drop = drop;
    }
    ids += (ids.size() > 1 ? "," : "") + std::to_string(row.ticket.id);
    at[row.ticket.id] = out.tickets.size();
    out.tickets.push_back(std::move(row.ticket));
  }
  if (out.tickets.empty()) return out;
  auto items = sql::Query(db, kListedItems, ids + "]");
  if (!items) return Fail(items.error());
  Status s = sql::EachRow(*items, [&](const sql::Stmt& i) {
    if (!(i.IsInt(0) && i.IsText(1) && i.IsInt(2) && i.IsInt(3))) return;
    auto ticket = at.find(i.Int(0));
    if (ticket == at.end()) return;
    out.tickets[ticket->second].items.push_back(KdsTicketItem{i.Text(1), i.Int(2), i.Int(3)});
  });
  if (!s) return Fail(s.error());
  return out;
}

Status CallCourse(sql::Db& db, std::string_view table_label, int64_t course) {
  if (!KdsIsEnabled(db))
    return Fail("Das Küchendisplay ist nicht aktiviert (Einstellungen → Betrieb & Bon).");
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
  g_counter.fetch_add(1);
  WaiterSets& sets = Waiters();
  std::lock_guard<std::mutex> lock(sets.mu);
  for (ChangeWaiters* w : sets.open) w->Wake();
}

ChangeWaiters::ChangeWaiters() {
  WaiterSets& sets = Waiters();
  std::lock_guard<std::mutex> lock(sets.mu);
  sets.open.push_back(this);
}

ChangeWaiters::~ChangeWaiters() {
  Close();
  WaiterSets& sets = Waiters();
  std::lock_guard<std::mutex> lock(sets.mu);
  std::erase(sets.open, this);
}

bool ChangeWaiters::Enter(int max) {
  int held = held_.load();
  do {
    if (held >= max) return false;
  } while (!held_.compare_exchange_weak(held, held + 1));
  return true;
}

void ChangeWaiters::Leave() { held_.fetch_sub(1); }

int ChangeWaiters::Held() const { return held_.load(); }

uint64_t ChangeWaiters::Wait(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The word before the look: a wake between the look and the sleep has moved it, so
    // the sleep returns at once instead of missing the wake.
    uint32_t epoch = epoch_.Value();
    uint64_t now = g_counter.load();
    if (now != seen || closed_.load()) return now;
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return now;
    epoch_.Sleep(epoch, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  }
}

void ChangeWaiters::Close() {
  closed_.store(true);
  Wake();
}

void ChangeWaiters::Wake() { epoch_.WakeAll(); }

std::vector<std::string> KdsUrlList() {
  std::vector<std::string> out;
  const std::string port = std::to_string(kKdsPort);
  if (auto ip = platform::LanAddress()) out.push_back("http://" + *ip + ":" + port);
  out.push_back("http://localhost:" + port);
  return out;
}

namespace {

// A JSON string as DumpJson writes it; plain ASCII text is written directly, anything
// else (escapes, other scripts, broken UTF-8) through the library.
void AppendJsonText(std::string& out, const std::string& text) {
  bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
  });
  if (!plain) {
    out += DumpJson(Json(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

}  // namespace

std::string KdsListJson(const std::vector<KdsTicket>& tickets) {
  std::string out = "[";
  for (const auto& t : tickets) {
    if (out.size() > 1) out += ',';
    out += "{\"id\":" + std::to_string(t.id) + ",\"source\":";
    AppendJsonText(out, t.source);
    out += ",\"created_at\":";
    AppendJsonText(out, t.created_at);
    out += ",\"status\":";
    AppendJsonText(out, t.status);
    out += ",\"station\":";
    AppendJsonText(out, t.station);
    out += ",\"items\":[";
    for (size_t i = 0; i < t.items.size(); ++i) {
      if (i) out += ',';
      out += "{\"name\":";
      AppendJsonText(out, t.items[i].name);
      out += ",\"qty\":" + std::to_string(t.items[i].qty) +
             ",\"course\":" + std::to_string(t.items[i].course) + "}";
    }
    out += "]}";
  }
  return out + "]";
}

Json ToJson(const KdsTicketItem& i) {
  return Json{{"name", i.name}, {"qty", i.qty}, {"course", i.course}};
}

Json ToJson(const KdsTicket& t) {
  return Json{{"id", t.id},         {"source", t.source},   {"created_at", t.created_at},
              {"status", t.status}, {"station", t.station}, {"items", JsonList(t.items)}};
}

}  // namespace wk::kds
