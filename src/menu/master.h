// Menu, staff and settings (subsystem 4): categories, items, option groups and options
// with their ordering, staff with PIN login, the settings record, the standalone start,
// and the menu's CSV export and import.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "store/sql.h"

namespace wk::master {

// ---- Categories and items (menu/master.cpp) ----

// What an item sells for: price, tax rates and availability (also one CSV line's values).
struct SaleTerms {
  int64_t price_cents = 0;
  int64_t tax_rate = 19;
  std::optional<int64_t> takeaway_tax_rate;
  bool available = true;
};

struct MasterItem {
  std::string id;
  std::string name;
  SaleTerms terms;
  std::string station;
};

struct MasterCategory {
  std::string id;
  std::string name;
  std::vector<MasterItem> items;
};

struct ItemInput {
  std::optional<std::string> id;  // none: a new item
  std::string category_id;
  std::string name;
  SaleTerms terms;
  std::optional<std::string> station;
};

Result<std::vector<MasterCategory>> LoadMasterData(sql::Db& db);
Result<std::string> UpsertCategory(sql::Db& db, const std::optional<std::string>& id,
                                   std::string_view name);
Status RemoveCategory(sql::Db& db, const std::string& id);
Status ReorderCategory(sql::Db& db, const std::string& id, bool up);
Result<std::string> UpsertItem(sql::Db& db, const ItemInput& item);
Status RemoveItem(sql::Db& db, const std::string& id);
Status ReorderItem(sql::Db& db, const std::string& id, bool up);

enum class SortTable { kCategories, kItems };
// Moves `id` one place within `ids` (the list in its current order) and renumbers the
// whole list 1..n in one transaction.
Status SwapSort(sql::Db& db, SortTable table, std::vector<std::string> ids, const std::string& id,
                bool up);
// The number of items of the local menu, or the database's error; unpairing uses it to
// decide whether the register keeps running standalone.
Result<int64_t> CountLocalItems(sql::Db& db);
// Row counts of the master data, as the status shows them; each 0 when it cannot be counted.
struct MasterCounts {
  int64_t categories = 0;
  int64_t items = 0;
  int64_t customers = 0;
  int64_t staff = 0;
};
MasterCounts CountMasterData(sql::Db& db);

// The tax-rate checks shared by the item save and the CSV import; none when both pass.
std::optional<std::string> CheckTaxRates(const SaleTerms& terms);

Json ToJson(const MasterItem& i);
Json ToJson(const MasterCategory& c);

// ---- The menu as the register screen shows it (menu/master.cpp) ----

struct MenuItem {
  std::string id;
  std::string name;
  int64_t price_cents = 0;
  int64_t tax_rate = 0;
  bool available = false;
  bool has_options = false;
};

struct MenuCategory {
  std::string id;
  std::string name;
  std::vector<MenuItem> items;
};

// The menu in the screen's order (categories, then their items, each by sort and name);
// categories and items it cannot read are left out.
Result<std::vector<MenuCategory>> LoadMenu(sql::Db& db);

Json ToJson(const MenuItem& i);
Json ToJson(const MenuCategory& c);

// ---- Option groups and options (menu/master.cpp) ----

struct ItemOption {
  std::string id;
  std::string name;
  int64_t price_delta_cents = 0;
};

struct OptionGroup {
  std::string id;
  std::string name;
  std::string kind;
  bool required = false;
  std::vector<ItemOption> options;
};

Result<std::vector<OptionGroup>> LoadItemOptions(sql::Db& db, const std::string& item_id);
Result<std::string> UpsertOptionGroup(sql::Db& db, const std::optional<std::string>& id,
                                      const std::string& item_id, std::string_view name,
                                      std::string_view kind, bool required);
Status RemoveOptionGroup(sql::Db& db, const std::string& id);
Result<std::string> UpsertOption(sql::Db& db, const std::optional<std::string>& id,
                                 const std::string& group_id, std::string_view name,
                                 int64_t price_delta_cents);
Status RemoveOption(sql::Db& db, const std::string& id);

Json ToJson(const ItemOption& o);
Json ToJson(const OptionGroup& g);

// ---- Staff and PIN login (menu/staff.cpp) ----

struct StaffMember {
  std::string id;
  std::string name;
  std::string role;
  bool active = false;
};

struct StaffInput {
  std::optional<std::string> id;  // none: a new member
  std::string name;
  std::string pin;  // empty after trimming: keep the stored PIN
  std::string role;
  bool active = true;
};

Result<std::vector<StaffMember>> LoadStaff(sql::Db& db);
Result<std::string> UpsertStaff(sql::Db& db, const StaffInput& staff);
Status RemoveStaff(sql::Db& db, const std::string& id);
Result<StaffMember> VerifyStaffPin(sql::Db& db, const std::string& staff_id, std::string_view pin);
Result<int64_t> CountActiveStaff(sql::Db& db);
// "s1$<salt>$<64 hex digits>" with a fresh random salt; `pin` is trimmed and checked.
std::string HashPin(std::string_view pin);
// The digest part of a PIN hash: SHA-256 of "wenu:<salt>:<pin>" as lower-case hex.
std::string PinDigest(std::string_view salt, std::string_view pin);

Json ToJson(const StaffMember& s);

// ---- Settings record and standalone start (menu/settings.cpp) ----

struct Settings {
  std::string venue_name;
  std::string biz_address;
  std::string biz_tax_id;
  std::string receipt_header;
  std::string receipt_footer;
  int64_t receipt_width = 80;
  bool pay_cash = true;
  bool pay_card = true;
  int64_t table_count = 0;
  bool kds_enabled = false;
  std::vector<std::string> kds_urls;
  bool kds_running = false;
  bool training_mode = false;
  bool loyalty_enabled = false;
  bool logo_set = false;
  bool pin_lock = false;
};

// Never fails: a failed read gives the field's default. The kitchen display fields are
// filled by the caller, which knows the server.
Settings LoadSettings(sql::Db& db);
// Checks everything first, then writes every key in one transaction: a refusal or a
// failed write leaves the settings as they were.
Status StoreSettings(sql::Db& db, const Settings& s);
Status InitStandalone(sql::Db& db, std::string_view venue_name);
// The raw `training_mode` text, "0" when missing or unreadable.
std::string ReadTrainingMode(sql::Db& db);
// The one reader of `table_count`: sign and digits only, clamped to 0..200; anything
// else, a missing key or a failed read is 0.
int64_t ReadTableCount(sql::Db& db);
// Open tabs whose table number lies above `n`.
Result<int64_t> CountOpenTabsAbove(sql::Db& db, int64_t n);

Json ToJson(const Settings& s);

// ---- Menu CSV export and import (menu/csv.cpp) ----

Result<std::string> WriteMenuCsv(sql::Db& db, const std::string& path);
Result<std::string> ApplyMenuCsv(sql::Db& db, const std::string& path);

// The pieces of the file format, for tests.
// A name as written into the file: quoted when it holds ";", '"' or a line feed, and
// quoted with an apostrophe in front when it begins with =, +, -, @, TAB, CR or '.
std::string CsvField(std::string_view s);
// The fields of one line (valid UTF-8), each with its quotes removed and trimmed.
std::vector<std::string> SplitCsvLine(std::string_view line);
// A price field ("2,50 €", "2.5") in cents; none when unreadable or outside 0..1000000 €.
std::optional<int64_t> ParseCsvPrice(std::string_view field);
// A tax rate field ("19", "19 %", "+19"); none when not a whole number.
std::optional<int64_t> ParseCsvRate(std::string_view field);
// `price_cents` as euros with two decimals and a decimal comma.
std::string CsvPrice(int64_t cents);

}  // namespace wk::master
