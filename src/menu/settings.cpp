// The settings record over the `sync_meta` keys, and the standalone start.
#include "store/settings.h"

#include <algorithm>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "menu/master.h"
#include "store/audit.h"
#include "store/sql.h"

namespace wk::master {

namespace {

// ReadTableCount clamps to this bound, while StoreSettings spells out the same 200 itself, so a
// new limit has to go into both.
constexpr int64_t kMaxTables = 200;

// Skips the first six characters of the label and reads the rest as a number, so "Tisch 12" counts
// as table 12. A label without digits at that place casts to 0 and never lies above a table count
// of 0 or more.
constexpr char kOpenTabsAbove[] =
    "SELECT COUNT(*) FROM tabs WHERE status = 'open'\n"
    "  AND CAST(substr(table_label, 7) AS INTEGER) > ?1";

// The stored text of a switch; its "0" matches the default that ReadTrainingMode gives for a
// missing key.
const char* Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

Settings LoadSettings(sql::Db& db) {
  Settings s;
  s.venue_name = db::ReadText(db, meta::kVenueName);
  s.biz_address = db::ReadText(db, meta::kBizAddress);
  s.biz_tax_id = db::ReadText(db, meta::kBizTaxId);
  s.receipt_header = db::ReadText(db, meta::kReceiptHeader);
  s.receipt_footer = db::ReadText(db, meta::kReceiptFooter);
  s.receipt_width = db::ReceiptWidthMm(db);
  s.pay_cash = db::ReadFlag(db, meta::kPayCash);
  s.pay_card = db::ReadFlag(db, meta::kPayCard);
  s.table_count = ReadTableCount(db);
  s.kds_enabled = db::ReadFlag(db, meta::kKdsEnabled);
  s.training_mode = db::ReadFlag(db, meta::kTrainingMode);
  s.loyalty_enabled = db::ReadFlag(db, meta::kLoyaltyEnabled);
  // Only the presence of the logo key counts here. StoreSettings does not write that key, so the
  // value a caller passes in `logo_set` has no effect on a save.
  s.logo_set = db::MetaGet(db, meta::kLogoEscpos).has_value();
  s.pin_lock = db::ReadFlag(db, meta::kPinLock);
  return s;
}

std::string ReadTrainingMode(sql::Db& db) {
  return db::MetaGet(db, meta::kTrainingMode).value_or("0");
}

int64_t ReadTableCount(sql::Db& db) {
  auto n = db::ReadNumber(db, meta::kTableCount);
  // A stored 350 is read as 200 and a stored -3 as 0.
  return std::clamp<int64_t>(n.value_or(0), 0, kMaxTables);
}

Result<int64_t> CountOpenTabsAbove(sql::Db& db, int64_t n) {
  return sql::QueryInt(db, kOpenTabsAbove, n);
}

Status StoreSettings(sql::Db& db, const Settings& s) {
  // These two refusals need no database read, so they come before the write transaction is opened.
  if (!s.pay_cash && !s.pay_card) return Fail("Mindestens eine Zahlart muss aktiv bleiben.");
  std::string venue = Trim(s.venue_name);
  if (venue.empty()) return Fail("Der Betriebsname darf nicht leer sein — er steht auf jedem Bon.");

  // The checks that read the database and the writes share one write transaction, so
  // nothing can open a tab or deactivate staff between check and write.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  // Clamped before the tab check, so the check and the stored value use the same number: an input
  // of 500 is saved as 200, and open tabs above table 200 block the save.
  int64_t tables = std::clamp<int64_t>(s.table_count, 0, 200);
  auto open_tabs = CountOpenTabsAbove(db, tables);
  if (!open_tabs) return Fail("Offene Deckel nicht zählbar: " + open_tabs.error());
  if (*open_tabs > 0)
    return Fail(std::to_string(*open_tabs) +
                " Tisch(e) oberhalb der neuen Anzahl haben noch offene Deckel. Bitte zuerst "
                "kassieren.");
  // A failed count refuses the save just like a count of 0. KeepOneActive in the staff code guards
  // the same rule from the other side, when a member is removed or deactivated while the lock is
  // on.
  if (s.pin_lock) {
    auto active = CountActiveStaff(db);
    if (!active || *active == 0)
      return Fail(
          "PIN-Anmeldung braucht mindestens einen aktiven Mitarbeiter (Einstellungen → "
          "Personal).");
  }
  // Has to be read before the loop below overwrites the key; afterwards the old state is gone and
  // a switch of the mode could no longer be noticed.
  const bool was_on = db::ReadFlag(db, meta::kTrainingMode);

  // Any receipt width other than 58 is stored as 80, so an input of 72 becomes 80. The list holds
  // `tables`, not the raw input, and leaves out `kds_urls`, `kds_running` and `logo_set`, which
  // are not saved here.
  const std::pair<std::string_view, std::string> kWrites[] = {
      {meta::kVenueName, venue},
      {meta::kBizAddress, Trim(s.biz_address)},
      {meta::kBizTaxId, Trim(s.biz_tax_id)},
      {meta::kReceiptHeader, Trim(s.receipt_header)},
      {meta::kReceiptFooter, Trim(s.receipt_footer)},
      {meta::kReceiptWidth, s.receipt_width == 58 ? "58" : "80"},
      {meta::kPayCash, Flag(s.pay_cash)},
      {meta::kPayCard, Flag(s.pay_card)},
      {meta::kTableCount, std::to_string(tables)},
      {meta::kKdsEnabled, Flag(s.kds_enabled)},
      {meta::kTrainingMode, Flag(s.training_mode)},
      {meta::kLoyaltyEnabled, Flag(s.loyalty_enabled)},
      {meta::kPinLock, Flag(s.pin_lock)},
  };
  for (const auto& [key, value] : kWrites)
    if (Status w = db::MetaSet(db, key, value); !w) return w;
  // Logged only when the mode really changes, so saving other settings adds no entry. The call
  // comes before the commit, on the connection that holds the transaction.
  if (was_on != s.training_mode)
    audit::LogAudit(db, "schulungsmodus", s.training_mode ? "eingeschaltet" : "ausgeschaltet");
  return tx->Commit();
}

// Can be called again: the standalone mark is simply set once more, and the two names are filled
// only where their key is missing, so names changed since then stay.
Status InitStandalone(sql::Db& db, std::string_view venue_name) {
  if (Status s = db::MetaSet(db, meta::kStandalone, "1"); !s) return s;
  if (!db::MetaGet(db, meta::kVenueName)) {
    std::string venue = Trim(venue_name);
    // A blank name gets a default, which keeps the rule of StoreSettings that the venue name is
    // not empty.
    if (Status s = db::MetaSet(db, meta::kVenueName, venue.empty() ? "Mein Betrieb" : venue); !s)
      return s;
  }
  if (!db::MetaGet(db, meta::kRegisterName))
    if (Status s = db::MetaSet(db, meta::kRegisterName, "Kasse 1"); !s) return s;
  return Ok();
}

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
