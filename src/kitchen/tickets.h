// Kitchen tickets: what the kitchen and the bar prepare, and the change counter that
// wakes the kitchen displays.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "platform/wake_word.h"
#include "store/sql.h"

namespace wk::kds {

// One line to prepare.
struct KdsLine {
  std::string name;
  std::optional<std::string> item_id;  // none: no menu item (a course call), so the kitchen
  int64_t qty = 1;
  int64_t course = 1;  // below 1 counts as 1
};

struct KdsTicketItem {
  std::string name;
  int64_t qty = 0;
  int64_t course = 1;
};

struct KdsTicket {
  int64_t id = 0;
  std::string source;
  std::string created_at;
  std::string status;
  std::string station;
  std::vector<KdsTicketItem> items;
};

// On exactly when `kds_enabled` is "1"; a failed read is off.
bool KdsIsEnabled(sql::Db& db);

// Writes one ticket per station (bar before kueche) inside the caller's transaction.
// True when tickets were written: the caller then raises the change counter after its
// commit, so a woken display finds them. Off or no lines: nothing written, false.
Result<bool> CreateKdsTickets(sql::Db& db, std::string_view source,
                              const std::vector<KdsLine>& lines);

// new → working → done (with done_at); done stays. Raises the counter on success.
Status AdvanceKdsTicket(sql::Db& db, int64_t id);

// Tickets not done, and those done less than 60 seconds before `now`, by id.
Result<std::vector<KdsTicket>> KdsTicketList(sql::Db& db);
Result<std::vector<KdsTicket>> KdsTicketList(sql::Db& db,
                                             std::chrono::system_clock::time_point now);
// The same list and the instant its first done ticket drops out (none: no done ticket
// listed), until which the list stays as it is unless the tickets change.
struct KdsListRead {
  std::vector<KdsTicket> tickets;
  std::optional<std::chrono::system_clock::time_point> first_drop;
};
Result<KdsListRead> ReadKdsTicketList(sql::Db& db, std::chrono::system_clock::time_point now);

// Calls course 2..9 of a table to the kitchen: one ticket and the audit entry, in one
// transaction; raises the counter after the commit.
Status CallCourse(sql::Db& db, std::string_view table_label, int64_t course);

// The process-wide change counter: starts at 1, only ever rises by one. Raising it
// wakes the waits of every open ChangeWaiters.
uint64_t ChangeCounter();
void RaiseChangeCounter();

// Long-poll waits on the change counter, owned by whoever holds them (the display
// server): their wake-up word and count live here, not in the process, so the owner can
// release them all when it stops. A booking raises the counter and wakes the waits
// under a mutex that only the server's start and stop take besides it, never a waiting
// display thread: so it never waits for a display thread that runs at a lower priority.
class ChangeWaiters {
 public:
  ChangeWaiters();   // woken by every raise from now on
  ~ChangeWaiters();  // closes; no raise reaches it afterwards
  ChangeWaiters(const ChangeWaiters&) = delete;
  ChangeWaiters& operator=(const ChangeWaiters&) = delete;

  // Takes a place for one wait unless `max` are held; false: refused.
  bool Enter(int max);
  void Leave();
  int Held() const;
  // Blocks until the counter differs from `seen`, `deadline` passes or Close(); returns
  // the counter read last.
  uint64_t Wait(uint64_t seen, std::chrono::steady_clock::time_point deadline);
  // Releases every parked wait at once; later waits return at once.
  void Close();
  // Lets the waits look at the counter again.
  void Wake();

 private:
  platform::WakeWord epoch_;  // moves with every wake; the waits sleep on it
  std::atomic<int> held_{0};
  std::atomic<bool> closed_{false};
};

// The kitchen display's port, for the server and the page addresses.
inline constexpr int kKdsPort = 8420;
// The page's addresses: the LAN address of the adapter with the default route, if any,
// then the loopback name.
std::vector<std::string> KdsUrlList();

Json ToJson(const KdsTicket& t);
// The list as DumpJson(JsonList(tickets)) writes it, many times faster: the display
// server writes it after every change.
std::string KdsListJson(const std::vector<KdsTicket>& tickets);
Json ToJson(const KdsTicketItem& i);

}  // namespace wk::kds
