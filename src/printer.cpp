/*
 * Carries print jobs to a raw printer, a TCP address or a file, and records failed prints in the
 * print_queue table. Kind, target and drawer flag are separate settings entries, read afresh for
 * each job. PrintDocument frames its text and OpenDrawer takes the bare pulse; both hand their
 * bytes to SendToPrinter, which picks the route by kind. Sending leaves the queue alone:
 * QueueFailedPrint and RemoveFromPrintQueue are separate calls.
 */
#include "printer.h"

#include "db.h"
#include "platform/printer_io.h"
#include "platform/spooler.h"

namespace wk::printer {
namespace {

constexpr char kKindKey[] = "printer_kind";
constexpr char kTargetKey[] = "printer_target";
constexpr char kDrawerKey[] = "printer_drawer";

constexpr int kConnectTimeoutMs = 4000;

// A missing entry reads as "none", which SendToPrinter answers with the preview text instead of an
// error.
std::string ReadKind(sql::Db& db) { return db::MetaGet(db, kKindKey).value_or("none"); }
std::string ReadTarget(sql::Db& db) { return db::MetaGet(db, kTargetKey).value_or(""); }

std::string BytesText(size_t n) { return " (" + std::to_string(n) + " Bytes)."; }

Result<std::string> SendToFile(const std::string& db_path, const std::string& path, std::string_view bytes) {
  // Must come before the write, which would replace the database's contents with printer bytes.
  if (platform::IsLiveDatabaseFile(path, db_path)) {
    return Fail("Datei nicht schreibbar: Die Datenbank der Kasse kann kein Druckziel sein.");
  }
  if (Status s = platform::WriteWholeFile(path, bytes); !s) return Fail("Datei nicht schreibbar: " + s.error());
  return "In Datei geschrieben: " + path + BytesText(bytes.size());
}

Result<std::string> SendToNetwork(std::string address, std::string_view bytes, int stall_ms) {
  // Without a colon the default port is added: "drucker" becomes "drucker:9100", while
  // "drucker:9101" stays. The messages below show the completed form.
  if (address.find(':') == std::string::npos) address += ":9100";
  auto resolved = platform::ResolveAddress(address);
  if (!resolved) return Fail("Druckeradresse ungültig: " + resolved.error());
  // The outer result reports a failed lookup, the inner one a lookup without an address. Both must
  // be ruled out before the double dereference.
  if (!*resolved) return Fail("Druckeradresse ungültig: Adresse nicht auflösbar");
  auto stream = platform::ConnectTcp(**resolved, kConnectTimeoutMs);
  if (!stream) return Fail("Drucker nicht erreichbar (" + address + "): " + stream.error());
  if (Status s = platform::SendAll(*stream, bytes, stall_ms); !s) return Fail("Druckfehler: " + s.error());
  return "An Drucker " + address + " gesendet" + BytesText(bytes.size());
}

// Until the receipt module frames documents: ESC @, ESC t 0, ESC a 0, the text in the
// printer's code page, four line feeds, the cut, and the pulse when asked.
std::string FrameDocument(std::string_view text, bool pulse) {
  std::string out("\x1b\x40\x1b\x74\x00\x1b\x61\x00", 9);
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Any byte outside ASCII starts as U+FFFD with length 1, and the branches below replace that
    // when enough bytes follow. A sequence cut off by the end of the text therefore gives one "?"
    // for each byte left.
    uint32_t cp = c < 0x80 ? c : 0xFFFD;
    size_t len = 1;
    if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
      // For "ä", C3 A4 gives (0x03 << 6) | 0x24 = 0xE4, which the switch turns into 0x84.
      cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F), len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size()) {
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F), len = 3;
    } else if (c >= 0xF0 && i + 3 < text.size()) {
      // Nothing below maps a four-byte character, so its value is not assembled; skipping all four
      // bytes yields one "?" instead of several.
      cp = 0xFFFD, len = 4;
    }
    i += len;
    // Whatever finds no mapping keeps this, including control characters such as ESC, so text
    // cannot start a printer command.
    char b = '?';
    if (cp == '\n' || cp == '\t' || (cp >= 0x20 && cp < 0x7F)) {
      b = static_cast<char>(cp);
    } else {
      switch (cp) {
        case 0xC4: b = '\x8e'; break;
        case 0xD6: b = '\x99'; break;
        case 0xDC: b = '\x9a'; break;
        case 0xE4: b = '\x84'; break;
        case 0xF6: b = '\x94'; break;
        case 0xFC: b = '\x81'; break;
        case 0xDF: b = '\xe1'; break;
        case 0xB7: b = '-'; break;
        case 0x20AC: b = 'E'; break;
        default: break;
      }
    }
    out += b;
  }
  // The explicit length keeps the closing zero byte, which belongs to the cut command and would
  // otherwise end the string.
  out += std::string_view("\n\n\n\n\x1d\x56\x42\x00", 8);
  if (pulse) out += kDrawerPulse;
  return out;
}

}  // namespace

Json ToJson(const PrinterConfig& c) {
  return Json{{"kind", c.kind}, {"target", c.target}, {"open_drawer_on_cash", c.open_drawer_on_cash}};
}

PrinterConfig GetPrinter(sql::Db& db) {
  return PrinterConfig{ReadKind(db), ReadTarget(db), db::FlagDefaultOn(db, kDrawerKey)};
}

Status SetPrinter(sql::Db& db, std::string_view kind, std::string_view target, bool open_drawer_on_cash) {
  // An unknown kind is not refused but stored as "none"; the target is still saved.
  bool known = kind == "usb" || kind == "network" || kind == "file";
  if (Status s = db::MetaSet(db, kKindKey, known ? kind : "none"); !s) return s;
  if (Status s = db::MetaSet(db, kTargetKey, target); !s) return s;
  return db::MetaSet(db, kDrawerKey, open_drawer_on_cash ? "1" : "0");
}

Result<std::string> SendToPrinter(const std::string& db_path, std::string_view kind,
                                  std::string_view target, std::string_view bytes, int stall_ms) {
  if (kind == "file") return SendToFile(db_path, std::string(target), bytes);
  if (kind == "network") return SendToNetwork(std::string(target), bytes, stall_ms);
  if (kind == "usb") return platform::PrintRaw(std::string(target), bytes);
  return std::string(kPreviewOnly);
}

Result<std::string> PrintDocument(sql::Db& db, const std::string& db_path, std::string_view text,
                                  bool drawer_pulse, bool stop_on_none) {
  std::string kind = ReadKind(db);
  // Saves reading the target and framing the text. Without the flag, "none" reaches the same
  // answer through SendToPrinter.
  if (stop_on_none && kind == "none") return std::string(kPreviewOnly);
  return SendToPrinter(db_path, kind, ReadTarget(db), FrameDocument(text, drawer_pulse));
}

Result<std::string> OpenDrawer(sql::Db& db, const std::string& db_path) {
  std::string kind = ReadKind(db);
  // SendToPrinter reports success for "none", so without this check the drawer would be announced
  // as open.
  if (kind == "none") return Fail("Kein Drucker eingerichtet — die Lade hängt am Bondrucker.");
  auto sent = SendToPrinter(db_path, kind, ReadTarget(db), kDrawerPulse);
  if (!sent) return sent;
  return std::string("Kassenlade geöffnet.");
}

std::vector<std::string> ListPrinters() { return platform::ListSpoolerPrinters(); }

void QueueFailedPrint(sql::Db& db, std::string_view order_uuid, std::string_view now,
                      std::string_view error) {
  // A first failure inserts the row with attempts 1; a second for the same order raises it to 2
  // and replaces the error, while queued_at keeps the first time. The conflict clause needs a
  // unique order_uuid.
  auto stmt = sql::Stmt::Prepare(db,
                                 "INSERT INTO print_queue (order_uuid, queued_at, attempts, last_error) "
                                 "VALUES (?1, ?2, 1, ?3) "
                                 "ON CONFLICT(order_uuid) DO UPDATE SET attempts = attempts + 1, "
                                 "last_error = excluded.last_error");
  if (!stmt) return;
  stmt->Bind(1, order_uuid).Bind(2, now).Bind(3, error);
  (void)stmt->Run();
}

void RemoveFromPrintQueue(sql::Db& db, std::string_view order_uuid) {
  auto stmt = sql::Stmt::Prepare(db, "DELETE FROM print_queue WHERE order_uuid = ?1");
  if (!stmt) return;
  stmt->Bind(1, order_uuid);
  (void)stmt->Run();
}

}  // namespace wk::printer
