// Kitchen tickets: what the kitchen and the bar prepare, and the change counter that
// wakes the kitchen displays.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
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

// Calls course 2..9 of a table to the kitchen: one ticket and the audit entry, in one
// transaction; raises the counter after the commit.
Status CallCourse(sql::Db& db, std::string_view table_label, int64_t course);

// The process-wide change counter: starts at 1, only ever rises by one.
uint64_t ChangeCounter();
void RaiseChangeCounter();
// Blocks until the counter differs from `seen`, `deadline` passes or `cancelled` returns
// true after a wake-up (WakeAllWaiters). Returns the counter read last.
uint64_t WaitForChange(uint64_t seen, std::chrono::steady_clock::time_point deadline,
                       const std::function<bool()>& cancelled);
// Wakes every waiter so it can look at its cancel condition.
void WakeAllWaiters();

// The kitchen display server's process-wide running flag: set by its start (one atomic
// exchange: true when it was set already), cleared only when the port cannot be bound.
bool MarkServerStarting();
void ClearServerRunning();
bool KdsServerRunning();

// The kitchen display's port, for the server and the page addresses.
inline constexpr int kKdsPort = 8420;
// The page's addresses: the LAN address of the adapter with the default route, if any,
// then the loopback name.
std::vector<std::string> KdsUrlList();

Json ToJson(const KdsTicket& t);
Json ToJson(const KdsTicketItem& i);

}  // namespace wk::kds
