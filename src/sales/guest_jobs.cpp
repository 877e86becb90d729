/*
 * Keeps guest orders from takeover until they are cashed or discarded, and writes the driver's
 * note for deliveries. Taking an order over stores the job, its items and its kitchen tickets
 * together; the open list reads them back. For cashing, `KitchenSentLines` tells which quantities
 * the kitchen already has, `NoteLeftOut` records what a booking used up of them, and
 * `FinishGuestJob` closes the job. The lines must be read before the job is finished, because a
 * job that is no longer open yields none. Kitchen lines and driver's note find menu items through
 * the same lookup, so both mean the same item.
 */
#include "sales/guest_jobs.h"

#include <algorithm>

#include "base/clock.h"
#include "base/json.h"
#include "base/money.h"
#include "base/text.h"
#include "kitchen/tickets.h"
#include "printing/receipt_layout.h"
#include "store/audit.h"
#include "store/meta_keys.h"
#include "store/settings.h"

namespace wk::jobs {
namespace {

// The most pieces one line may hold. A larger order is cut down to this at takeover, not refused.
constexpr int64_t kMaxQty = 99;
// Stands in for a missing contact name in kitchen headings, the audit entry and the driver's note.
constexpr char kGuest[] = "Gast";

// SQLite columns can hold values of another type than expected, so the types are checked before
// anything is read. The column numbers follow the SELECT in `LoadItems`; change both together.
std::optional<GuestJobItem> ReadItemRow(const sql::Stmt& s) {
  if (!(s.IsOptText(0) && s.IsText(1) && s.IsInt(2))) return std::nullopt;
  return GuestJobItem{s.OptText(0), s.Text(1), s.Int(2)};
}

// The job's items in the order they were ordered; unreadable rows are left out.
Result<std::vector<GuestJobItem>> LoadItems(sql::Db& db, std::string_view job_id) {
  auto stmt = sql::Query(
      db, "SELECT item_id, name, qty FROM guest_job_items WHERE job_id = ?1 ORDER BY id", job_id);
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, ReadItemRow);
}

// The column numbers follow the SELECT in `LoadOpenGuestJobs`. The items stay empty here, since
// they come from their own table and the caller fills them in.
std::optional<GuestJob> ReadJobRow(const sql::Stmt& s) {
  if (!(s.IsText(0) && s.IsText(1) && s.IsOptText(2) && s.IsOptText(3) && s.IsOptText(4) &&
        s.IsOptText(5) && s.IsOptText(6) && s.IsText(7) && (s.IsNull(8) || s.IsInt(8)) &&
        (s.IsNull(9) || s.IsInt(9))))
    return std::nullopt;
  GuestJob j;
  j.id = s.Text(0);
  j.kind = s.Text(1);
  j.contact_name = s.OptText(2);
  j.contact_phone = s.OptText(3);
  j.address = s.OptText(4);
  j.wished_time = s.OptText(5);
  j.note = s.OptText(6);
  j.created_at = s.Text(7);
  j.kiosk_no = s.OptInt(8);
  // Three states are kept apart: null leaves the choice unset, 1 means eating in, and another
  // number means taking away.
  if (!s.IsNull(9)) j.dine_in = s.Int(9) == 1;
  return j;
}

// The menu item a job item stands for, by the page's rule (see `MatchMenuItem`).
const master::MenuItem* FindMenuItem(const std::vector<master::MenuCategory>& menu,
                                     const JobItem& item) {
  // The id decides when the menu holds it, even if the names differ. An id the menu no longer
  // holds falls through to the name search below.
  if (item.item_id)
    for (const auto& c : menu)
      for (const auto& m : c.items)
        if (m.id == *item.item_id) return &m;
  const std::string key = PageNameKey(item.name);
  // The search runs on after a hit, so a later item with the same key replaces an earlier one. The
  // result points into `menu` and is valid only as long as that list lives unchanged.
  const master::MenuItem* found = nullptr;
  for (const auto& c : menu)
    for (const auto& m : c.items)
      if (PageNameKey(m.name) == key) found = &m;
  return found;
}

// The menu price of a job item: the price of the item cashing the job books, so the
// driver collects what the ticket will say; none when no menu item matches.
std::optional<int64_t> MenuPrice(const std::vector<master::MenuCategory>& menu,
                                 const GuestJobItem& item) {
  const master::MenuItem* m = FindMenuItem(menu, item);
  if (!m) return std::nullopt;
  return m->price_cents;
}

// Guest texts break lines with LF only: the printer's conversion turns a CR into "?".
std::optional<std::string> GuestText(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return UnixLineEnds(*s);
}

// The delivery's kind and guest texts as the note prints them; no items.
Result<JobIn> LoadNoteJob(sql::Db& db, std::string_view id) {
  // A failed query, a missing row and an unreadable column all end in this one message, so the
  // caller cannot tell them apart.
  constexpr char kNotFound[] = "Auftrag nicht gefunden.";
  auto stmt = sql::Query(db,
                         "SELECT kind, contact_name, contact_phone, address, wished_time, note "
                         "FROM guest_jobs WHERE id = ?1",
                         id);
  if (!stmt) return Fail(kNotFound);
  auto row = stmt->Step();
  if (!row || !*row) return Fail(kNotFound);
  const sql::Stmt& s = *stmt;
  if (!(s.IsText(0) && s.IsOptText(1) && s.IsOptText(2) && s.IsOptText(3) && s.IsOptText(4) &&
        s.IsOptText(5)))
    return Fail(kNotFound);
  JobIn job;
  job.id = std::string(id);
  job.kind = s.Text(0);
  // A missing text stays missing, so that the note can still choose its fallback or drop the line.
  job.contact_name = GuestText(s.OptText(1));
  job.contact_phone = GuestText(s.OptText(2));
  job.address = GuestText(s.OptText(3));
  job.wished_time = GuestText(s.OptText(4));
  job.note = GuestText(s.OptText(5));
  return job;
}

// An empty text counts as missing, so no label is printed with nothing behind it.
bool HasText(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

std::string NormalizeKind(std::string_view kind) {
  if (kind == "delivery" || kind == "kiosk") return std::string(kind);
  return "pickup";
}

std::string KitchenSource(const JobIn& job) {
  // The kind is normalized here too, because the job may come straight from the front end: an
  // unknown kind is headed "Abholung".
  const std::string kind = NormalizeKind(job.kind);
  if (kind == "kiosk") {
    // Kiosk number 7 with `dine_in` false gives "Kiosk Nr. 7 (mitnehmen)". An unset choice adds
    // nothing, and a missing number prints as 0.
    std::string out = "Kiosk Nr. " + std::to_string(job.kiosk_no.value_or(0));
    if (job.dine_in) out += *job.dine_in ? " (hier essen)" : " (mitnehmen)";
    return out;
  }
  std::string out = kind == "delivery" ? "Lieferung " : "Abholung ";
  out += job.contact_name.value_or(kGuest);
  if (HasText(job.wished_time)) out += " (" + *job.wished_time + ")";
  return out;
}

Status CreateGuestJob(sql::Db& db, const JobIn& job) {
  if (job.items.empty()) return Fail(kNoItemsText);
  const std::string kind = NormalizeKind(job.kind);
  // An immediate transaction takes SQLite's write lock at the start, so no other writer can get
  // between the check for stored items and the inserts below.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  // Stored as 1, 0 or null, the form `ReadJobRow` turns back into the optional choice.
  std::optional<int64_t> dine_in;
  if (job.dine_in) dine_in = *job.dine_in ? 1 : 0;
  // A job stored before, open or done, stays exactly as it is.
  Status stored =
      sql::Run(db,
               "INSERT OR IGNORE INTO guest_jobs (id, kind, contact_name, contact_phone, address, "
               "wished_time, note, created_at, status, kiosk_no, dine_in) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'open', ?9, ?10)",
               job.id, kind, job.contact_name, job.contact_phone, job.address, job.wished_time,
               job.note, UtcNow(), job.kiosk_no, dine_in);
  if (!stored) return stored;
  // Items present mean the order was taken over already: no second set of items or tickets.
  if (sql::QueryInt(db, "SELECT COUNT(*) FROM guest_job_items WHERE job_id = ?1", job.id)
          .value_or(0) > 0)
    return tx->Commit();

  // This point is reached for a new job, and also for one whose row was stored earlier without
  // items; that one gets its items and tickets now.
  auto insert = sql::Stmt::Prepare(
      db, "INSERT INTO guest_job_items (job_id, item_id, name, qty) VALUES (?1, ?2, ?3, ?4)");
  if (!insert) return Fail(insert.error());
  std::vector<kds::KdsLine> kitchen;
  for (const auto& item : job.items) {
    // An order of 0 becomes 1 and one of 250 becomes 99. The same limited quantity goes to the
    // table and to the kitchen, so later bookings subtract from what the kitchen was really told.
    int64_t qty = std::clamp<int64_t>(item.qty, 1, kMaxQty);
    // SQLite needs a statement that has run to be reset before new values can be bound to it.
    insert->Reset();
    insert->Bind(1, job.id).Bind(2, item.item_id).Bind(3, item.name).Bind(4, qty);
    if (Status s = insert->Run(); !s) return s;
    kitchen.push_back({item.name, item.item_id, qty, 1});
  }
  // The tickets are written before the commit, so if they fail the function returns without
  // committing the job or its items.
  auto tickets = kds::CreateKdsTickets(db, KitchenSource(job), kitchen);
  if (!tickets) return Fail(tickets.error());
  if (Status s = tx->Commit(); !s) return s;
  // Raised only after the commit, so whoever reacts to the change can already read the new
  // tickets.
  if (*tickets) kds::RaiseChangeCounter();
  return Ok();
}

Result<std::vector<GuestJob>> LoadOpenGuestJobs(sql::Db& db) {
  // Jobs taken over at the same recorded time keep the order of their rows, so the list does not
  // shuffle between calls.
  auto stmt = sql::Query(
      db,
      "SELECT id, kind, contact_name, contact_phone, address, wished_time, note, created_at, "
      "kiosk_no, dine_in FROM guest_jobs WHERE status = 'open' ORDER BY created_at, rowid");
  if (!stmt) return Fail(stmt.error());
  auto jobs = sql::ReadableRows(*stmt, ReadJobRow);
  if (!jobs) return Fail(jobs.error());
  for (auto& job : *jobs) {
    // An unreadable item row is merely skipped, but a failing item query fails the whole list
    // rather than showing a job as if it had no items.
    auto items = LoadItems(db, job.id);
    if (!items) return Fail(items.error());
    job.items = std::move(*items);
  }
  return jobs;
}

std::optional<std::string> MatchMenuItem(const std::vector<master::MenuCategory>& menu,
                                         const JobItem& item) {
  const master::MenuItem* m = FindMenuItem(menu, item);
  if (!m) return std::nullopt;
  // Returns a copy of the id, so the result stays valid after the menu is gone.
  return m->id;
}

Result<std::vector<KitchenSentLine>> KitchenSentLines(sql::Db& db, std::string_view id) {
  std::vector<KitchenSentLine> out;
  auto open =
      sql::QueryExists(db, "SELECT 1 FROM guest_jobs WHERE id = ?1 AND status = 'open'", id);
  if (!open) return Fail(open.error());
  // A finished or unknown job is a normal case for a booking, so it gets an empty list, not an
  // error.
  if (!*open) return out;
  struct Stored {
    int64_t line_id;
    JobItem item;  // `qty`: what no booking has left out yet
  };
  // Only the rest counts: 5 ordered with 2 already noted leaves 3.
  auto stmt = sql::Query(db,
                         "SELECT id, item_id, name, qty - booked_qty FROM guest_job_items "
                         "WHERE job_id = ?1 ORDER BY id",
                         id);
  if (!stmt) return Fail(stmt.error());
  auto lines = sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<Stored> {
    if (!(s.IsInt(0) && s.IsOptText(1) && s.IsText(2) && s.IsInt(3))) return std::nullopt;
    // The row id travels along because `NoteLeftOut` needs it to find the line again; two lines
    // may name the same item.
    return Stored{s.Int(0), {s.OptText(1), s.Text(2), s.Int(3)}};
  });
  if (!lines) return Fail(lines.error());
  auto menu = master::LoadMenu(db);
  if (!menu) return Fail(menu.error());
  for (const auto& l : *lines) {
    // A line that is used up, such as 3 ordered and 3 noted, must not be left out of the tickets
    // once more.
    if (l.item.qty <= 0) continue;
    if (auto match = MatchMenuItem(*menu, l.item)) out.push_back({l.line_id, *match, l.item.qty});
  }
  return out;
}

Status NoteLeftOut(sql::Db& db, int64_t line_id, int64_t qty) {
  // `qty` is added to the stored value, so pass only what this booking left out, not the running
  // total. Noting 2 and then 1 makes 3.
  return sql::Run(db, "UPDATE guest_job_items SET booked_qty = booked_qty + ?1 WHERE id = ?2", qty,
                  line_id);
}

Status FinishGuestJob(sql::Db& db, std::string_view id) {
  // The status test sits in the UPDATE itself, so check and change are one step. A second call
  // changes no row, fails below and leaves the first `done_at` untouched.
  auto changed = sql::Write(
      db, "UPDATE guest_jobs SET status = 'done', done_at = ?1 WHERE id = ?2 AND status = 'open'",
      UtcNow(), id);
  if (!changed) return Fail(changed.error());
  if (*changed == 0) return Fail("Auftrag nicht gefunden oder schon erledigt.");
  return Ok();
}

Status DeleteGuestJob(sql::Db& db, std::string_view id) {
  // One transaction: a job never stays behind without its items, and the audit entry
  // names only a discard that happened.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  // The name has to be read before the row is deleted, as the audit entry needs it. If it is
  // missing or cannot be read, the discard still goes ahead under the fallback name.
  auto name = sql::QueryOptText(db, "SELECT contact_name FROM guest_jobs WHERE id = ?1", id);
  std::string who = name && *name ? **name : kGuest;
  if (Status s = sql::Run(db, "DELETE FROM guest_job_items WHERE job_id = ?1", id); !s) return s;
  if (Status s = sql::Run(db, "DELETE FROM guest_jobs WHERE id = ?1", id); !s) return s;
  audit::LogAudit(db, "abholung_verworfen", "Auftrag von " + who + " verworfen (nicht kassiert)");
  return tx->Commit();
}

Result<std::string> DriverNoteText(sql::Db& db, std::string_view id, std::string_view local_now) {
  auto job = LoadNoteJob(db, id);
  if (!job) return Fail(job.error());
  // An exact comparison is enough, because `CreateGuestJob` stores only normalized kinds.
  if (job->kind != "delivery") return Fail("Einen Fahrer-Zettel gibt es nur für Lieferungen.");
  auto items = LoadItems(db, id);
  if (!items) return Fail(items.error());

  receipt::PrintedText out(db::ReceiptWidthMm(db));
  out.DatedHead("FAHRER-ZETTEL", db::ReadText(db, meta::kVenueName), local_now);
  out.Pair("Lieferung an:", job->contact_name.value_or(kGuest));
  if (HasText(job->contact_phone)) out.Pair("Telefon:", *job->contact_phone);
  if (HasText(job->wished_time)) out.Pair("Wunschzeit:", *job->wished_time);
  out.Rule();
  out.Line("Adresse:");
  out.Line(job->address.value_or("(keine Adresse hinterlegt!)"));
  out.Rule();
  // A menu that cannot be read prices nothing: every line shows "?" with its warning.
  const auto menu = master::LoadMenu(db).value_or(std::vector<master::MenuCategory>{});
  // Holds only the lines that have a menu price. With 2 x 950 cents and one unmatched item it is
  // 1900, so `unpriced` must bring the warning under the sum.
  int64_t total = 0;
  bool unpriced = false;
  for (const auto& item : *items) {
    // The item name comes from the order as well and needs the same line ends as the guest texts.
    const std::string left = std::to_string(item.qty) + "x " + UnixLineEnds(item.name);
    auto price = MenuPrice(menu, item);
    if (!price) {
      unpriced = true;
      out.Pair(left, "?");
      continue;
    }
    // A price far beyond any menu stops at the limit instead of wrapping around.
    int64_t amount = SaturatingMulCents(*price, item.qty);
    total = SaturatingAddCents(total, amount);
    out.Pair(left, FormatCents(amount));
  }
  out.Rule();
  out.Pair("Zu kassieren:", FormatCents(total));
  if (unpriced) {
    out.Line("Achtung: Positionen mit ? sind nicht");
    out.Line("in der Karte - Betrag an der Kasse");
    out.Line("pruefen.");
  }
  if (HasText(job->note)) {
    out.Line("");
    out.Line("Anmerkung: " + *job->note);
  }
  out.Line("");
  out.Line("Kein Beleg - der Bon wird an der");
  out.Line("Kasse gebucht.");
  return out.Take();
}

Json ToJson(const GuestJobItem& i) {
  return Json{{"item_id", i.item_id}, {"name", i.name}, {"qty", i.qty}};
}

// A `GuestJob` carries no status field, since `LoadOpenGuestJobs` selects open jobs only.
Json ToJson(const GuestJob& j) {
  return Json{{"id", j.id},
              {"kind", j.kind},
              {"contact_name", j.contact_name},
              {"contact_phone", j.contact_phone},
              {"address", j.address},
              {"wished_time", j.wished_time},
              {"note", j.note},
              {"kiosk_no", j.kiosk_no},
              {"dine_in", j.dine_in},
              {"created_at", j.created_at},
              {"items", JsonList(j.items)}};
}

}  // namespace wk::jobs
