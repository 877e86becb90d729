// Printing: printer settings, delivery of print jobs, the print queue, the test page,
// the cash drawer and the print of documents (reports, proposals, notes).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "store/sql.h"

namespace wk::printer {

// The answer of a print with no printer set up; counts as success.
inline constexpr char kPreviewOnly[] = "Kein Drucker eingerichtet — nur Vorschau.";
// Each TCP send may stall this long before it fails.
inline constexpr int kSendStallMs = 10000;
// After the job, a network printer gets this long to close its side; one that keeps it
// open past this counts as having taken the job.
inline constexpr int kCloseWaitMs = 2000;

struct PrinterConfig {  // the three printer settings of `sync_meta`
  std::string kind;
  std::string target;
  bool open_drawer_on_cash = true;
};
Json ToJson(const PrinterConfig& c);

// Reads the settings with their defaults ("none", empty, drawer on); never fails.
PrinterConfig GetPrinter(sql::Db& db);
// Stores the settings, a kind other than "usb", "network" or "file" as "none".
Status SetPrinter(sql::Db& db, std::string_view kind, std::string_view target,
                  bool open_drawer_on_cash);

// Delivers one job by kind and answers the success or error text. A file target that is
// the database behind `db` (or its -wal/-shm file) is refused.
Result<std::string> SendToPrinter(sql::Db& db, std::string_view kind, std::string_view target,
                                  std::string_view bytes, int stall_ms = kSendStallMs);

// Prints a document text on the configured printer, framed as a plain document. With
// `stop_on_none` and no printer set up nothing is read further or sent.
Result<std::string> PrintDocument(sql::Db& db, std::string_view text, bool drawer_pulse,
                                  bool stop_on_none);

// Prints the receipt of one booked order; pulses the drawer when the setting is on and
// the receipt has a cash payment. A failed print queues the receipt (at `now`) and
// answers the printer's error with the queue note; a good one leaves the queue.
Result<std::string> PrintReceipt(sql::Db& db, std::string_view order_uuid, std::string_view now);
// Reprints every queued receipt, oldest first, never with the drawer pulse; answers how
// many were printed and how many still fail.
Result<std::string> RetryPrints(sql::Db& db);
// Prints the test page on the configured printer.
Result<std::string> TestPrint(sql::Db& db);

// Sends the drawer pulse alone; answers "Kassenlade geöffnet.".
Result<std::string> OpenDrawer(sql::Db& db);

// The printer names the spooler knows; empty when it cannot be asked.
std::vector<std::string> ListPrinters();

// The print queue. A failed print's row: its failure is reported, since the answer
// otherwise promises a reprint. The other queue writes ignore their own failure.
Status QueueFailedPrint(sql::Db& db, std::string_view order_uuid, std::string_view now,
                        std::string_view error);
void RemoveFromPrintQueue(sql::Db& db, std::string_view order_uuid);
// The number of waiting prints; 0 when it cannot be counted.
int64_t CountPrintQueue(sql::Db& db);

}  // namespace wk::printer
