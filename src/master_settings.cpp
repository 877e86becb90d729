// The settings record over the `sync_meta` keys, and the standalone start.
#include <algorithm>
#include <utility>

#include "args.h"
#include "audit.h"
#include "db.h"
#include "master.h"
#include "master_sql.h"
#include "tabs.h"
#include "text.h"

namespace wk::master {

namespace {

// The number is taken from the seventh character of the label on: "Tisch 12" gives "12", compared
// as 12. SQLite casts text without leading digits to 0, so a label with no number there is not
// counted for a bound of 0 or more.
constexpr char kOpenTabsAbove[] =
    "SELECT COUNT(*) FROM tabs WHERE status = 'open'\n"
    "  AND CAST(substr(table_label, 7) AS INTEGER) > ?1";

const char* Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

Result<Settings> ReadSettings(const nlohmann::json& v) {
  Settings s;
  // Each entry points at a member of the local `s`, so ReadRecord fills the record in place and it
  // is returned only when the whole read succeeded. `kds_urls`, `kds_running` and `logo_set` are
  // accepted here, but StoreSettings does not write them.
  std::vector<args::Field> fields = {
      {"venue_name", true, args::Into(s.venue_name)},
      {"biz_address", true, args::Into(s.biz_address)},
      {"biz_tax_id", true, args::Into(s.biz_tax_id)},
      {"receipt_header", true, args::Into(s.receipt_header)},
      {"receipt_footer", true, args::Into(s.receipt_footer)},
      {"receipt_width", true, args::Into(s.receipt_width)},
      {"pay_cash", true, args::Into(s.pay_cash)},
      {"pay_card", true, args::Into(s.pay_card)},
      {"table_count", true, args::Into(s.table_count)},
      {"kds_enabled", true, args::Into(s.kds_enabled)},
      {"kds_urls", false, args::Into(s.kds_urls)},
      {"kds_running", false, args::Into(s.kds_running)},
      {"training_mode", true, args::Into(s.training_mode)},
      {"loyalty_enabled", false, args::Into(s.loyalty_enabled)},
      {"logo_set", false, args::Into(s.logo_set)},
      {"pin_lock", true, args::Into(s.pin_lock)},
  };
  if (Status st = args::ReadRecord(v, "Settings", fields); !st) return Fail(st.error());
  return s;
}

// Missing text keys load as empty strings. `kds_urls` and `kds_running` are not stored under a
// key, so they keep their defaults here.
Settings LoadSettings(sql::Db& db) {
  Settings s;
  auto text = [&](const char* key) { return db::MetaGet(db, key).value_or(""); };
  s.venue_name = text("venue_name");
  s.biz_address = text("biz_address");
  s.biz_tax_id = text("biz_tax_id");
  s.receipt_header = text("receipt_header");
  s.receipt_footer = text("receipt_footer");
  // Only the exact text "58" selects the narrow width; a missing key or any other value loads as
  // 80.
  s.receipt_width = db::MetaGet(db, "receipt_width") == "58" ? 58 : 80;
  s.pay_cash = db::FlagDefaultOn(db, "pay_cash");
  s.pay_card = db::FlagDefaultOn(db, "pay_card");
  s.table_count = tabs::ReadTableCount(db);
  s.kds_enabled = db::FlagOn(db, "kds_enabled");
  s.training_mode = db::FlagOn(db, "training_mode");
  s.loyalty_enabled = db::FlagOn(db, "loyalty_enabled");
  // Only the presence of the key counts, not its content.
  s.logo_set = db::MetaGet(db, "logo_escpos").has_value();
  s.pin_lock = db::FlagOn(db, "pin_lock");
  return s;
}

// A key never written reads as "0", so StoreSettings treats a new database as having training mode
// off.
std::string ReadTrainingMode(sql::Db& db) { return db::MetaGet(db, "training_mode").value_or("0"); }

// The bound itself is allowed: with `n` 10, an open tab at table 10 does not count, one at table
// 11 does.
Result<int64_t> CountOpenTabsAbove(sql::Db& db, int64_t n) {
  return detail::QueryInt(db, kOpenTabsAbove, n);
}

Status StoreSettings(sql::Db& db, const Settings& s) {
  if (!s.pay_cash && !s.pay_card) return Fail("Mindestens eine Zahlart muss aktiv bleiben.");
  // Trimmed before the test, so a name of spaces alone is refused, and the trimmed form is what
  // gets stored.
  std::string venue = Trim(s.venue_name);
  if (venue.empty()) return Fail("Der Betriebsname darf nicht leer sein — er steht auf jedem Bon.");

  // The checks that read the database and the writes share one write transaction, so
  // nothing can open a tab or deactivate staff between check and write.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  // The check below and the write further down use this same clamped count: 250 becomes 200, -5
  // becomes 0. With 0, an open tab at any table numbered 1 or higher blocks the change.
  int64_t tables = std::clamp<int64_t>(s.table_count, 0, 200);
  auto open_tabs = CountOpenTabsAbove(db, tables);
  if (!open_tabs) return Fail("Offene Deckel nicht zählbar: " + open_tabs.error());
  if (*open_tabs > 0)
    return Fail(std::to_string(*open_tabs) +
                " Tisch(e) oberhalb der neuen Anzahl haben noch offene Deckel. Bitte zuerst "
                "kassieren.");
  if (s.pin_lock) {
    auto active = CountActiveStaff(db);
    // A failed count refuses the lock just as zero staff does, so the PIN lock is not switched on
    // without a known active member.
    if (!active || *active == 0)
      return Fail(
          "PIN-Anmeldung braucht mindestens einen aktiven Mitarbeiter (Einstellungen → "
          "Personal).");
  }
  // Must be read before the loop below overwrites the key, or the comparison after it would never
  // see a change.
  std::string old_training = ReadTrainingMode(db);

  const std::pair<const char*, std::string> kWrites[] = {
      {"venue_name", venue},
      {"biz_address", Trim(s.biz_address)},
      {"biz_tax_id", Trim(s.biz_tax_id)},
      {"receipt_header", Trim(s.receipt_header)},
      {"receipt_footer", Trim(s.receipt_footer)},
      {"receipt_width", s.receipt_width == 58 ? "58" : "80"},
      {"pay_cash", Flag(s.pay_cash)},
      {"pay_card", Flag(s.pay_card)},
      {"table_count", std::to_string(tables)},
      {"kds_enabled", Flag(s.kds_enabled)},
      {"training_mode", Flag(s.training_mode)},
      {"loyalty_enabled", Flag(s.loyalty_enabled)},
      {"pin_lock", Flag(s.pin_lock)},
  };
  for (const auto& [key, value] : kWrites)
    if (Status w = db::MetaSet(db, key, value); !w) return w;
  bool was_on = old_training == "1";
  // Saving with the mode unchanged leaves no audit entry. The entry is made before the commit, so
  // it belongs to the same transaction as the settings.
  if (was_on != s.training_mode)
    audit::LogAudit(db, "schulungsmodus", s.training_mode ? "eingeschaltet" : "ausgeschaltet");
  return tx->Commit();
}

// Can run again on a database in use: the marker is rewritten, but a venue or register name
// already present is kept. No transaction is opened here, so if a later write fails, undoing the
// earlier ones is up to the caller.
Status InitStandalone(sql::Db& db, std::string_view venue_name) {
  if (Status s = db::MetaSet(db, "standalone", "1"); !s) return s;
  if (!db::MetaGet(db, "venue_name")) {
    std::string venue = Trim(venue_name);
    // A name that is empty after trimming falls back to the default, so the first start gets a
    // usable name, which StoreSettings would otherwise refuse as empty.
    if (Status s = db::MetaSet(db, "venue_name", venue.empty() ? "Mein Betrieb" : venue); !s)
      return s;
  }
  if (!db::MetaGet(db, "register_name"))
    if (Status s = db::MetaSet(db, "register_name", "Kasse 1"); !s) return s;
  return Ok();
}

// Uses the same key names as ReadSettings, so a record sent out can be read back; a renamed key
// must change in both.
Json ToJson(const Settings& s) {
  return Json{{"venue_name", s.venue_name},
              {"biz_address", s.biz_address},
              {"biz_tax_id", s.biz_tax_id},
              {"receipt_header", s.receipt_header},
              {"receipt_footer", s.receipt_footer},
              {"receipt_width", s.receipt_width},
              {"pay_cash", s.pay_cash},
              {"pay_card", s.pay_card},
              {"table_count", s.table_count},
              {"kds_enabled", s.kds_enabled},
              {"kds_urls", s.kds_urls},
              {"kds_running", s.kds_running},
              {"training_mode", s.training_mode},
              {"loyalty_enabled", s.loyalty_enabled},
              {"logo_set", s.logo_set},
              {"pin_lock", s.pin_lock}};
}

}  // namespace wk::master
