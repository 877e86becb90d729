/*
 * Prints receipts, documents and test pages, opens the cash drawer, and keeps receipts that failed
 * to print in print_queue. Each job takes kind and target from the settings, gets its bytes from
 * the receipt or escpos code and goes through SendToPrinter, which chooses file, network or raw
 * printing. PrintReceipt adds a row on a failed send and removes it after a successful one;
 * RetryPrints later works through the rows, oldest first. Other jobs only report their failure and
 * are not queued.
 */
#include "printing/printer.h"

#include "base/json.h"
#include "platform/files.h"
#include "platform/printer_io.h"
#include "platform/spooler.h"
#include "printing/escpos.h"
#include "printing/logo.h"
#include "printing/receipt.h"
#include "store/db.h"
#include "store/settings.h"

namespace wk::printer {
namespace {

constexpr int kConnectTimeoutMs = 4000;

std::string ReadKind(sql::Db& db) { return db::ReadText(db, meta::kPrinterKind); }
std::string ReadTarget(sql::Db& db) { return db::ReadText(db, meta::kPrinterTarget); }

// The stored logo's raster bytes; empty while no (readable) logo is stored.
std::string LoadLogoRaster(sql::Db& db) { return logo::LoadLogo(db).value_or(std::string()); }

// One cash entry is enough, so a bill split between card and cash counts; no payments at all gives
// false.
bool HasCashPayment(const receipt::ReceiptData& r) {
  for (const auto& p : r.payments)
    if (p.method == "cash") return true;
  return false;
}

// The queued order uuids, oldest first; unreadable rows are left out.
Result<std::vector<std::string>> QueuedOrders(sql::Db& db) {
  // rowid keeps the order of receipts queued within the same instant.
  auto stmt = sql::Query(db, "SELECT order_uuid FROM print_queue ORDER BY queued_at, rowid");
  if (!stmt) return Fail(stmt.error());
  // A row without a text uuid names no receipt to print; a failed read still fails.
  return sql::ReadableRows(*stmt, [](const sql::Stmt& row) -> std::optional<std::string> {
    if (!row.IsText(0)) return std::nullopt;
    return row.Text(0);
  });
}

// A plain update, so it cannot bring back a row that has been removed. queued_at stays as it was,
// and the receipt keeps its place for the next run.
void NoteFailedRetry(sql::Db& db, std::string_view order_uuid, std::string_view error) {
  (void)sql::Run(
      db, "UPDATE print_queue SET attempts = attempts + 1, last_error = ?2 WHERE order_uuid = ?1",
      order_uuid, error);
}

std::string BytesText(size_t n) { return " (" + std::to_string(n) + " Bytes)."; }

Result<std::string> SendToFile(sql::Db& db, const std::string& path, std::string_view bytes) {
  // A print must never overwrite the register's own data.
  if (Status s = platform::CheckNotLiveDatabase(path, db::FileName(db)); !s)
    return Fail("Datei nicht schreibbar: " + s.error());
  if (Status s = platform::WriteWholeFile(path, bytes); !s)
    return Fail("Datei nicht schreibbar: " + s.error());
  return "In Datei geschrieben: " + path + BytesText(bytes.size());
}

Result<std::string> SendToNetwork(std::string address, std::string_view bytes, int stall_ms) {
  // Only a target without any colon gets the default port: "bondrucker" is dialled as
  // "bondrucker:9100".
  if (address.find(':') == std::string::npos) address += ":9100";
  auto resolved = platform::ResolveAddress(address);
  if (!resolved) return Fail("Druckeradresse ungültig: " + resolved.error());
  // A lookup can succeed and still hold no address, so this second check guards the double
  // dereference in the connect call.
  if (!*resolved) return Fail("Druckeradresse ungültig: Adresse nicht auflösbar");
  // The wait for a connection is fixed here; the caller's stall_ms applies to the sending alone.
  auto stream = platform::ConnectTcp(**resolved, kConnectTimeoutMs);
  if (!stream) return Fail("Drucker nicht erreichbar (" + address + "): " + stream.error());
  if (Status s = platform::SendAll(*stream, bytes, stall_ms); !s)
    return Fail("Druckfehler: " + s.error());
  // Written only means handed to the kernel: a printer that resets the connection took
  // nothing, and the job must go to the queue like any other failure.
  if (Status s = platform::FinishSend(*stream, kCloseWaitMs); !s)
    return Fail("Druckfehler: " + s.error());
  // Reached only after both SendAll and FinishSend succeeded. PrintReceipt and RetryPrints take
  // this success as leave to drop the queue row.
  return "An Drucker " + address + " gesendet" + BytesText(bytes.size());
}

}  // namespace

Json ToJson(const PrinterConfig& c) {
  return Json{
      {"kind", c.kind}, {"target", c.target}, {"open_drawer_on_cash", c.open_drawer_on_cash}};
}

PrinterConfig GetPrinter(sql::Db& db) {
  return PrinterConfig{ReadKind(db), ReadTarget(db), db::ReadFlag(db, meta::kPrinterDrawer)};
}

Status SetPrinter(sql::Db& db, std::string_view kind, std::string_view target,
                  bool open_drawer_on_cash) {
  // Kinds other than these three are saved as "none" without an error. The names must match the
  // comparisons in SendToPrinter.
  bool known = kind == "usb" || kind == "network" || kind == "file";
  if (Status s = db::MetaSet(db, meta::kPrinterKind, known ? kind : "none"); !s) return s;
  if (Status s = db::MetaSet(db, meta::kPrinterTarget, target); !s) return s;
  return db::MetaSet(db, meta::kPrinterDrawer, open_drawer_on_cash ? "1" : "0");
}

// The kind alone selects the route. Any value not listed, "none" included, returns the preview
// text as a success, so callers that need a real printer must check the kind first.
Result<std::string> SendToPrinter(sql::Db& db, std::string_view kind, std::string_view target,
                                  std::string_view bytes, int stall_ms) {
  if (kind == "file") return SendToFile(db, std::string(target), bytes);
  if (kind == "network") return SendToNetwork(std::string(target), bytes, stall_ms);
  if (kind == "usb") return platform::PrintRaw(std::string(target), bytes);
  return std::string(kPreviewOnly);
}

Result<std::string> PrintDocument(sql::Db& db, std::string_view text, bool drawer_pulse,
                                  bool stop_on_none) {
  std::string kind = ReadKind(db);
  if (stop_on_none && kind == "none") return std::string(kPreviewOnly);
  return SendToPrinter(db, kind, ReadTarget(db), escpos::DocumentJob(text, drawer_pulse));
}

Result<std::string> PrintReceipt(sql::Db& db, std::string_view order_uuid, std::string_view now) {
  auto data = receipt::LoadReceiptOrder(db, order_uuid);
  // An order that cannot be loaded fails here and leaves the queue untouched, since there is no
  // receipt to send.
  if (!data) return Fail(data.error());
  std::string kind = ReadKind(db);
  std::string target = ReadTarget(db);
  // Both conditions must hold: a card-only order sends no pulse even with the drawer setting on.
  bool pulse = db::ReadFlag(db, meta::kPrinterDrawer) && HasCashPayment(*data);
  auto sent =
      SendToPrinter(db, kind, target, receipt::EscposReceipt(*data, LoadLogoRaster(db), pulse));
  if (sent) {
    // An earlier failed attempt may have queued this order; without the removal RetryPrints would
    // print it again.
    RemoveFromPrintQueue(db, order_uuid);
    return sent;
  }
  // Claim the queue only when the receipt is really in it: a lost queue row must not be
  // reported as waiting for its reprint.
  if (Status queued = QueueFailedPrint(db, order_uuid, now, sent.error()); !queued) {
    return Fail(sent.error() +
                " — Bon konnte nicht in die Druck-Warteschlange gelegt werden: " + queued.error());
  }
  // Still a failure although the receipt is queued, so the caller learns that the print did not go
  // through.
  return Fail(sent.error() +
              " — Bon liegt in der Druck-Warteschlange (Nachdruck über den Drucker-Bereich).");
}

Result<std::string> RetryPrints(sql::Db& db) {
  auto queued = QueuedOrders(db);
  if (!queued) return Fail(queued.error());
  if (queued->empty()) return std::string("Keine Bons in der Warteschlange.");
  // Read once before the loop, so every receipt of this run goes to the same printer.
  std::string kind = ReadKind(db);
  std::string target = ReadTarget(db);
  int printed = 0;
  int failed = 0;
  // The uuids were collected into a vector beforehand, so the loop can delete rows without
  // disturbing a running query.
  for (const auto& uuid : *queued) {
    auto data = receipt::LoadReceiptOrder(db, uuid);
    if (!data) {
      // The order is gone (an older backup restored): nothing left to print.
      RemoveFromPrintQueue(db, uuid);
      // Counts neither as printed nor as failed: with three rows, one of them gone and one
      // failing, the message reports 1 and 1.
      continue;
    }
    // The pulse is fixed to false, so a later reprint does not open the drawer, even for a cash
    // order.
    auto sent =
        SendToPrinter(db, kind, target, receipt::EscposReceipt(*data, LoadLogoRaster(db), false));
    if (!sent) {
      NoteFailedRetry(db, uuid, sent.error());
      ++failed;
      // The row stays queued with its new error, and the remaining receipts still get their
      // attempt.
      continue;
    }
    RemoveFromPrintQueue(db, uuid);
    ++printed;
  }
  // Failed receipts do not make the result a failure; only the text tells them apart. Fail is
  // returned solely when the queue cannot be read.
  if (failed == 0) return std::to_string(printed) + " Bon(s) nachgedruckt.";
  return std::to_string(printed) + " nachgedruckt, " + std::to_string(failed) +
         " weiterhin fehlgeschlagen — Drucker prüfen.";
}

Result<std::string> TestPrint(sql::Db& db) {
  std::string kind = ReadKind(db);
  if (kind == "none") return Fail("Bitte zuerst einen Drucker auswählen und speichern.");
  std::string target = ReadTarget(db);
  // Follows the setting alone, with no cash payment involved, so the test page also tries the
  // drawer when it is enabled.
  bool pulse = db::ReadFlag(db, meta::kPrinterDrawer);
  std::string venue = db::ReadText(db, meta::kVenueName);
  std::string register_name = db::ReadText(db, meta::kRegisterName);
  int width = db::ReceiptWidthMm(db);
  return SendToPrinter(db, kind, target,
                       receipt::BuildTestPage(venue, register_name, width, pulse));
}

Result<std::string> OpenDrawer(sql::Db& db) {
  std::string kind = ReadKind(db);
  // Must precede the send, because SendToPrinter answers "none" with a success and the drawer
  // would be reported open.
  if (kind == "none") return Fail("Kein Drucker eingerichtet — die Lade hängt am Bondrucker.");
  // The pulse goes out alone, without reset, text or cut, so no paper is used.
  auto sent = SendToPrinter(db, kind, ReadTarget(db), escpos::kDrawerPulse);
  if (!sent) return sent;
  return std::string("Kassenlade geöffnet.");
}

std::vector<std::string> ListPrinters() { return platform::ListSpoolerPrinters(); }

// The status matters to PrintReceipt, which promises a reprint only when the row was really
// written.
Status QueueFailedPrint(sql::Db& db, std::string_view order_uuid, std::string_view now,
                        std::string_view error) {
  // Needs a unique order_uuid for the conflict clause. A repeated failure turns attempts 1 into 2
  // and replaces last_error but keeps queued_at, so the receipt does not lose its place in the
  // order RetryPrints follows.
  return sql::Run(db,
                  "INSERT INTO print_queue (order_uuid, queued_at, attempts, last_error) "
                  "VALUES (?1, ?2, 1, ?3) "
                  "ON CONFLICT(order_uuid) DO UPDATE SET attempts = attempts + 1, "
                  "last_error = excluded.last_error",
                  order_uuid, now, error);
}

// An order that is not queued matches no row, so PrintReceipt can call this after each successful
// send without looking first.
void RemoveFromPrintQueue(sql::Db& db, std::string_view order_uuid) {
  (void)sql::Run(db, "DELETE FROM print_queue WHERE order_uuid = ?1", order_uuid);
}

int64_t CountPrintQueue(sql::Db& db) {
  // A failed query also gives 0, the same as an empty queue.
  return sql::QueryInt(db, "SELECT COUNT(*) FROM print_queue").value_or(0);
}

}  // namespace wk::printer
