// Guest jobs: pickup, delivery and kiosk orders taken over from the cloud, kept until
// they are cashed or discarded, with their kitchen tickets and the driver note.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "menu/master.h"
#include "store/sql.h"

namespace wk::jobs {

// One ordered item, as the front end sends it and as the open list shows it.
struct JobItem {
  std::optional<std::string> item_id;
  std::string name;
  int64_t qty = 0;
};
using JobItemIn = JobItem;
using GuestJobItem = JobItem;

// One taken-over order as the front end sends it; `id` is the cloud's order id.
struct JobIn {
  std::string id;
  std::string kind;
  std::optional<std::string> contact_name;
  std::optional<std::string> contact_phone;
  std::optional<std::string> address;
  std::optional<std::string> wished_time;
  std::optional<std::string> note;
  std::optional<int64_t> kiosk_no;
  std::optional<bool> dine_in;
  std::vector<JobItem> items;
};

// One open job as the front end lists it: the stored order and when it was taken over.
struct GuestJob : JobIn {
  std::string created_at;
};

// "delivery" and "kiosk" stay, byte for byte; every other kind is "pickup".
std::string NormalizeKind(std::string_view kind);
// The heading of the job's kitchen tickets, e.g. "Lieferung Gast (18:30)".
std::string KitchenSource(const JobIn& job);

inline constexpr char kNoItemsText[] = "Die Bestellung hat keine Positionen.";

// Stores the order as an open job with its items and kitchen tickets, in one
// transaction. An order stored before (open, done) changes nothing and succeeds.
Status CreateGuestJob(sql::Db& db, const JobIn& job);
// Every open job, oldest first, with its items in ordered sequence.
Result<std::vector<GuestJob>> LoadOpenGuestJobs(sql::Db& db);
// The menu item a job's item is cashed as, by the page's own rule: its item id when the
// menu holds it, else its name against the menu's names, both trimmed and in lower case as
// the page makes them (of several, the last in menu order); none when neither finds one.
std::optional<std::string> MatchMenuItem(const std::vector<master::MenuCategory>& menu,
                                         const JobItem& item);

// A stored line of a job that went to the kitchen when the job was taken over and that no
// booking has left out of its tickets yet.
struct KitchenSentLine {
  int64_t line_id = 0;
  std::string item_id;  // the menu item it is cashed as
  int64_t qty = 0;      // what is left to leave out
};
// The lines of the open job `id` that a booking cashing it leaves out of its kitchen
// tickets, in ordered sequence; lines no menu item matches are passed over. Empty when
// the id names no open job.
Result<std::vector<KitchenSentLine>> KitchenSentLines(sql::Db& db, std::string_view id);
// Notes that a booking left `qty` more of the line out of its tickets, so that a later
// part of the same job does not leave them out again.
Status NoteLeftOut(sql::Db& db, int64_t line_id, int64_t qty);
// Marks the open job done at the current time.
Status FinishGuestJob(sql::Db& db, std::string_view id);
// Deletes the job and its items, open or done, and writes the audit entry; an id
// without a job is no error.
Status DeleteGuestJob(sql::Db& db, std::string_view id);

// The driver note of a delivery job, laid out for the paper width; `local_now` is the
// local time with its offset (RFC 3339) printed in the head.
Result<std::string> DriverNoteText(sql::Db& db, std::string_view id, std::string_view local_now);

Json ToJson(const GuestJobItem& i);
Json ToJson(const GuestJob& j);

}  // namespace wk::jobs
