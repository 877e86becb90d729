// `print_receipt` of a 30-line receipt with VAT table and logo to a file printer, through
// the dispatcher, against the floor: a connection opened with the same pragmas, the same
// rows read with raw SQLite and the same bytes written to the file. Target: at most 2x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/lib.h"
#include "platform/secret_store_fake.h"
#include "printing/printer.h"
#include "sales/pos.h"
#include "store/db.h"
#include "store/settings.h"

namespace {

std::string g_path;     // the database
std::string g_printer;  // the printer's file
std::string g_order;    // the receipt's order uuid
std::string g_job;      // the bytes print_receipt writes
wk::platform::FakeSecretStore g_secrets;

using wk::bench::Check;

// Builds the one sale that is printed again and again, along with the venue's details, the logo
// and a printer that writes to g_printer. Every step is checked, since a missing part would make
// the receipt shorter and the comparison meaningless.
void Fill() {
  auto db = wk::db::OpenWithSchema(g_path);
  Check(db.ok(), "schema");
  std::vector<wk::pos::TicketLine> lines;
  for (int i = 0; i < 30; ++i) {
    std::string id = "i" + std::to_string(i);
    auto s = wk::sql::Stmt::Prepare(*db,
                                    "INSERT INTO items (id, category_id, name, price_cents, "
                                    "tax_rate) VALUES (?1, 'c', ?2, ?3, ?4)");
    // Prices run from 150 to 1223 cents. Every third item is taxed at 7 percent and the others at
    // 19, so the VAT table has two rates.
    Check(s && s->Bind(1, id)
                   .Bind(2, "Artikel mit längerem Namen " + std::to_string(i))
                   .Bind(3, 150 + 37 * i)
                   .Bind(4, i % 3 == 0 ? 7 : 19)
                   .Run()
                   .ok(),
          "item");
    // Quantities go 1, 2, 3 in turn, and the total below repeats the same formula.
    lines.push_back({id, 1 + i % 3, {}, 1});
  }
  int64_t total = 0;
  // Has to use the same prices and quantities as the loop above. They come to 41930 cents.
  for (int i = 0; i < 30; ++i) total += (150 + 37 * i) * (1 + i % 3);
  wk::pos::OrderTerms terms;
  terms.discount_cents = 250;
  // The payments must add up to the total after the discount: 2000 by card and 41930 - 250 - 2000
  // = 39680 in cash make 41680.
  terms.payments = {{"card", 2000, 0, {}}, {"cash", total - 250 - 2000, 0, {}}};
  auto sale = wk::pos::BookSale(*db, lines, terms);
  Check(sale.ok(), "sale");
  g_order = sale->client_uuid;
  // A logo of 384 x 120 dots, stored as the settings keep it.
  std::string raster("\x1d\x76\x30\x00\x30\x00\x78\x00", 8);
  // 384 dots at eight to a byte are 48 bytes a row, so 120 rows add 5760 bytes to the 8 of the
  // header. The pattern is only filler.
  for (int i = 0; i < 48 * 120; ++i) raster += static_cast<char>(i * 31);
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a zero
  // byte, hence the extra one. For 5768 bytes that is 4 * 1923 + 1 = 7693.
  std::string encoded(4 * ((raster.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                          reinterpret_cast<const unsigned char*>(raster.data()),
                          static_cast<int>(raster.size()));
  // The returned length leaves out the closing zero byte, so this cuts it off and 7692 characters
  // stay.
  encoded.resize(static_cast<size_t>(n));
  for (auto [k, v] :
       std::map<std::string, std::string>{{"venue_name", "Café am Markt"},
                                          {"register_name", "Kasse 1"},
                                          {"biz_address", "Marktplatz 1, 12345 Musterstadt"},
                                          {"biz_tax_id", "DE123456789"},
                                          {"receipt_footer", "Danke!"},
                                          {"logo_escpos", encoded}})
    Check(wk::db::MetaSet(*db, k, v).ok(), "meta");
  Check(wk::printer::SetPrinter(*db, "file", g_printer, true).ok(), "printer");
}

// Prints the receipt once and returns the reply's text. An error gets the prefix ERR, so it can't
// pass main's check of how a good reply begins.
std::string Dispatch() {
  // Built on the first call and kept. That call is the one in main, so no timed round pays for it.
  static wk::App app = [] {
    wk::App a;
    a.secrets = &g_secrets;
    return a;
  }();
  std::string body;
  wk::lib::Dispatch(app, "print_receipt", nlohmann::json{{"orderUuid", g_order}},
                    [&](const wk::lib::Reply& r) { body = r ? *r : "ERR " + r.error(); });
  return body;
}

void BM_PrintReceipt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Dispatch());
}

// Steps a statement bound to the order and copies its text and integer columns.
void ReadRows(sqlite3* db, const char* sql, const std::string& bind,
              std::vector<std::string>& out) {
  // Prepares, binds, steps and finalizes on each call, so the floor pays for preparing every query
  // in every round. The bound string isn't copied and must live until the call returns, which
  // holds even for the temporary made from a settings key.
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  sqlite3_bind_text(s, 1, bind.c_str(), static_cast<int>(bind.size()), SQLITE_STATIC);
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      // NULL columns come back as a null pointer and are stored as empty text.
      const unsigned char* t = sqlite3_column_text(s, c);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
  }
  sqlite3_finalize(s);
}

void BM_Floor_RawSqliteAndWrite(benchmark::State& state) {
  const char* kMetaKeys[] = {"printer_kind", "printer_target", "printer_drawer", "logo_escpos",
                             "venue_name",   "location_name",  "register_name",  "biz_address",
                             "biz_tax_id",   "receipt_header", "receipt_footer", "receipt_width"};
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 5000);
    // Foreign keys and the synchronous level belong to the connection and not to the file, so they
    // have to be set again after every open.
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON",
                 nullptr, nullptr, nullptr);
    std::vector<std::string> rows;
    ReadRows(
        db,
        "SELECT o.receipt_no, o.sold_at, o.total_cents, o.dine_in, o.discount_cents, o.tip_cents, "
        "o.storno_of, o.table_label, o.training, o.staff_name, c.name "
        "FROM orders AS o LEFT JOIN customers AS c ON c.id = o.customer_id WHERE o.client_uuid = "
        "?1",
        g_order, rows);
    ReadRows(db,
             "SELECT name, qty, price_cents, tax_rate FROM order_items WHERE order_uuid = ?1 ORDER "
             "BY id",
             g_order, rows);
    ReadRows(db,
             "SELECT method, amount_cents, given_cents FROM payments WHERE order_uuid = ?1 ORDER "
             "BY seq, id",
             g_order, rows);
    ReadRows(
        db,
        "SELECT t.kind, v.code, t.balance_after FROM voucher_tx AS t JOIN vouchers AS v ON v.id = "
        "t.voucher_id WHERE t.order_uuid = ?1 ORDER BY t.id",
        g_order, rows);
    ReadRows(db,
             "SELECT kind, delta, points_after FROM loyalty_tx WHERE order_uuid = ?1 ORDER BY id",
             g_order, rows);
    for (const char* key : kMetaKeys)
      ReadRows(db, "SELECT value FROM sync_meta WHERE key = ?1", key, rows);
    benchmark::DoNotOptimize(rows);
    // Truncating makes each round write the same file from the start; otherwise a longer old file
    // would keep its tail.
    int fd = open(g_printer.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure too, as the round would have done less work than the
    // command.
    Check(fd >= 0 && write(fd, g_job.data(), g_job.size()) == static_cast<ssize_t>(g_job.size()),
          "write");
    close(fd);
    sqlite3_close_v2(db);
  }
}

BENCHMARK(BM_PrintReceipt)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Floor_RawSqliteAndWrite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

// The order matters: Fill needs both paths, the first print needs the stored sale, and the floor
// needs the bytes that print left in the file.
int main(int argc, char** argv) {
  wk::bench::BenchDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  wk::App app;
  g_path = *wk::db::DbPath(app);
  g_printer = dir.File("drucker.bin");
  Fill();
  std::string first = Dispatch();
  // The reply is JSON text, so it begins with a quote mark. On a mismatch the reply itself becomes
  // the message, which shows the error.
  Check(first.rfind("\"In Datei geschrieben: ", 0) == 0, first.c_str());
  std::ifstream in(g_printer, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // Taken from a real print, so the floor writes exactly as many bytes as the command did.
  g_job = ss.str();
  wk::bench::RatioReporter reporter("BM_PrintReceipt", "BM_Floor_RawSqliteAndWrite",
                                    "print_receipt", 2);
  return wk::bench::RunBenchmarks(argc, argv, &reporter);
}
