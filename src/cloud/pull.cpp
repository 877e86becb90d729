// The pull: the cloud's master data applied in one transaction, local changes protected.
#include <limits>

#include "base/json.h"
#include "cloud/sync.h"

namespace wk::sync {
namespace {

using J = nlohmann::json;

// The cloud's rows are read leniently; each reader turns a member into a bound value.
std::optional<std::string> TextOf(const J& row, const char* key) {
  // Anything but an object reads as having no members, so a stray number or string in a list
  // yields empty fields instead of an error.
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // Numbers, booleans, arrays and objects are kept as compact JSON text: 12 becomes "12" and true
  // becomes "true". The replace handler matters because dump throws on invalid UTF-8 by default.
  return it->dump(-1, ' ', false, J::error_handler_t::replace);
}

// Folds missing and null into "", for columns that get an empty text rather than NULL.
std::string TextOrEmpty(const J& row, const char* key) { return TextOf(row, key).value_or(""); }

// Accepts JSON integers only: 7.0, "7" and true all give nullopt, the same as a missing member.
std::optional<int64_t> OptIntOf(const J& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(key);
  if (it == row.end()) return std::nullopt;
  // is_number_integer is also true for unsigned values, and the parser stores non-negative
  // literals as unsigned. The two kinds are split here so that the unsigned one can be
  // range-checked first.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  // A value above the int64_t maximum, such as 9223372036854775808, falls through to nullopt; the
  // cast would otherwise turn it negative.
  if (it->is_number_unsigned() &&
      it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(it->get<uint64_t>());
  return std::nullopt;
}

// Use this only where 0 is an acceptable reading of a missing or malformed number; OptIntOf keeps
// the difference.
int64_t IntOf(const J& row, const char* key) { return OptIntOf(row, key).value_or(0); }

// Only the integer 1 marks a deletion. With true, "1" or 2 the row goes to the upsert instead.
bool IsDeletion(const J& row) {
  auto v = OptIntOf(row, "deleted");
  return v && *v == 1;
}

// One list of the reply with its statements and how a row binds to the upsert.
struct PullTable {
  // Member name looked up inside the reply's "changes" object.
  const char* list;
  const char* tombstone_entity;  // null: a plain mirror of the cloud
  const char* remove;            // null: rows are never deletions
  // Its ?N parameters and the numbers used in bind must agree; a change to one needs the same
  // change in the other.
  const char* upsert;
  void (*bind)(sql::Stmt& st, const J& row);
};

void BindCategory(sql::Stmt& st, const J& r) {
  st.Bind(1, TextOrEmpty(r, "id")).Bind(2, TextOf(r, "name")).Bind(3, IntOf(r, "sort"));
  st.Bind(4, TextOf(r, "updated_at"));
}

void BindItem(sql::Stmt& st, const J& r) {
  st.Bind(1, TextOrEmpty(r, "id")).Bind(2, TextOf(r, "category_id")).Bind(3, TextOf(r, "name"));
  st.Bind(4, IntOf(r, "price_cents")).Bind(5, IntOf(r, "tax_rate"));
  // The takeaway rate stays NULL when the cloud sends none, so it remains distinct from an
  // explicit rate of 0. The other numbers fall back to 0, so an item without "available" is stored
  // with 0.
  st.Bind(6, OptIntOf(r, "takeaway_tax_rate")).Bind(7, IntOf(r, "available"));
  st.Bind(8, IntOf(r, "sort")).Bind(9, TextOf(r, "barcode")).Bind(10, TextOf(r, "updated_at"));
  // Exactly "bar" gives "bar"; a missing, null or any other station ends as "kueche", so the
  // column is never NULL.
  st.Bind(11, TextOf(r, "station") == std::optional<std::string>("bar") ? "bar" : "kueche");
}

void BindCustomer(sql::Stmt& st, const J& r) {
  st.Bind(1, TextOrEmpty(r, "id"));
  int i = 2;
  // The key order is the parameter order: "name" goes to ?2 and "note" to ?8. A key added here
  // would run into ?9, which the next statement binds to the points.
  for (const char* key : {"name", "email", "phone", "company", "address", "tax_id", "note"})
    st.Bind(i++, TextOf(r, key));
  st.Bind(9, IntOf(r, "loyalty_points")).Bind(10, TextOf(r, "updated_at"));
}

void BindStaff(sql::Stmt& st, const J& r) {
  st.Bind(1, TextOrEmpty(r, "id")).Bind(2, TextOf(r, "name")).Bind(3, TextOrEmpty(r, "pin_hash"));
  st.Bind(4, TextOf(r, "role")).Bind(5, IntOf(r, "active")).Bind(6, TextOf(r, "updated_at"));
}

void BindDiscount(sql::Stmt& st, const J& r) {
  st.Bind(1, TextOrEmpty(r, "id")).Bind(2, TextOf(r, "name")).Bind(3, TextOf(r, "kind"));
  st.Bind(4, IntOf(r, "value")).Bind(5, TextOf(r, "scope")).Bind(6, TextOf(r, "updated_at"));
}

void BindConfig(sql::Stmt& st, const J& r) {
  // A structured value_json is stored as its JSON text, while a string is stored as it is, without
  // added quotes. ApplyRow has already dropped rows whose cfg_key is missing or null.
  st.Bind(1, TextOf(r, "cfg_key")).Bind(2, TextOf(r, "value_json"));
  st.Bind(3, TextOf(r, "updated_at"));
}

void BindLocation(sql::Stmt& st, const J& r) {
  st.Bind(1, TextOrEmpty(r, "id")).Bind(2, TextOf(r, "name")).Bind(3, TextOf(r, "address"));
  st.Bind(4, TextOf(r, "updated_at"));
}

void BindRegister(sql::Stmt& st, const J& r) {
  st.Bind(1, TextOrEmpty(r, "id")).Bind(2, TextOf(r, "location_id")).Bind(3, TextOf(r, "name"));
  st.Bind(4, TextOf(r, "status")).Bind(5, TextOf(r, "updated_at"));
}

// The order is fixed twice over: lists are applied from top to bottom, categories before items,
// and the position selects the counter in CounterOf. In the four tables with a tombstone entity,
// both statements demand dirty = 0, so a row with unsent local edits is neither overwritten nor
// deleted. The other four are overwritten unconditionally.
const PullTable kPullTables[] = {
    {"categories", "category", "DELETE FROM categories WHERE id = ?1 AND dirty = 0",
     "INSERT INTO categories (id, name, sort, updated_at, dirty) VALUES (?1, ?2, ?3, ?4, 0) "
     "ON CONFLICT(id) DO UPDATE SET name=excluded.name, sort=excluded.sort, "
     "updated_at=excluded.updated_at, dirty=0 WHERE categories.dirty = 0",
     BindCategory},
    {"items", "item", "DELETE FROM items WHERE id = ?1 AND dirty = 0",
     "INSERT INTO items (id, category_id, name, price_cents, tax_rate, takeaway_tax_rate, "
     "available, sort, barcode, updated_at, dirty, station) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
     "?8, ?9, ?10, 0, ?11) ON CONFLICT(id) DO UPDATE SET category_id=excluded.category_id, "
     "name=excluded.name, price_cents=excluded.price_cents, tax_rate=excluded.tax_rate, "
     "takeaway_tax_rate=excluded.takeaway_tax_rate, available=excluded.available, "
     "sort=excluded.sort, barcode=excluded.barcode, updated_at=excluded.updated_at, dirty=0, "
     "station=excluded.station WHERE items.dirty = 0",
     BindItem},
    {"customers", "customer", "DELETE FROM customers WHERE id = ?1 AND dirty = 0",
     "INSERT INTO customers (id, name, email, phone, company, address, tax_id, note, "
     "loyalty_points, updated_at, dirty) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0) "
     "ON CONFLICT(id) DO UPDATE SET name=excluded.name, email=excluded.email, "
     "phone=excluded.phone, company=excluded.company, address=excluded.address, "
     "tax_id=excluded.tax_id, note=excluded.note, loyalty_points=excluded.loyalty_points, "
     "updated_at=excluded.updated_at, dirty=0 WHERE customers.dirty = 0",
     BindCustomer},
    {"staff", "staff", "DELETE FROM staff WHERE id = ?1 AND dirty = 0",
     "INSERT INTO staff (id, name, pin_hash, role, active, updated_at, dirty) VALUES (?1, ?2, "
     "?3, ?4, ?5, ?6, 0) ON CONFLICT(id) DO UPDATE SET name=excluded.name, "
     "pin_hash=excluded.pin_hash, role=excluded.role, active=excluded.active, "
     "updated_at=excluded.updated_at, dirty=0 WHERE staff.dirty = 0",
     BindStaff},
    {"discounts", nullptr, "DELETE FROM discounts WHERE id = ?1",
     "INSERT INTO discounts (id, name, kind, value, scope, updated_at) VALUES (?1, ?2, ?3, ?4, "
     "?5, ?6) ON CONFLICT(id) DO UPDATE SET name=excluded.name, kind=excluded.kind, "
     "value=excluded.value, scope=excluded.scope, updated_at=excluded.updated_at",
     BindDiscount},
    {"config", nullptr, nullptr,
     "INSERT INTO config (cfg_key, value_json, updated_at) VALUES (?1, ?2, ?3) "
     "ON CONFLICT(cfg_key) DO UPDATE SET value_json=excluded.value_json, "
     "updated_at=excluded.updated_at",
     BindConfig},
    {"locations", nullptr, "DELETE FROM locations WHERE id = ?1",
     "INSERT INTO locations (id, name, address, updated_at) VALUES (?1, ?2, ?3, ?4) "
     "ON CONFLICT(id) DO UPDATE SET name=excluded.name, address=excluded.address, "
     "updated_at=excluded.updated_at",
     BindLocation},
    {"registers", nullptr, "DELETE FROM registers WHERE id = ?1",
     "INSERT INTO registers (id, location_id, name, status, updated_at) VALUES (?1, ?2, ?3, "
     "?4, ?5) ON CONFLICT(id) DO UPDATE SET location_id=excluded.location_id, "
     "name=excluded.name, status=excluded.status, updated_at=excluded.updated_at",
     BindRegister},
};

// Applies one row; true when it counts. A failed tombstone lookup fails the pull: read as
// "no tombstone" it would bring back a row deleted here.
Result<bool> ApplyRow(sql::Db& db, const PullTable& t, const J& row) {
  std::string id = TextOrEmpty(row, "id");
  if (t.tombstone_entity) {
    auto tombs =
        sql::QueryInt(db, "SELECT COUNT(*) FROM sync_tombstones WHERE entity = ?1 AND id = ?2",
                      t.tombstone_entity, id);
    if (!tombs) return Fail(tombs.error());
    // A tombstone outranks whatever the cloud sends for that id, update or deletion, and the row
    // is not counted.
    if (*tombs > 0) return false;
  }
  // A config entry without a key would add a new keyless row at every pull.
  if (!t.remove && !TextOf(row, "cfg_key")) return false;
  Status s = Ok();
  // Without a remove statement the "deleted" member is ignored, so a config row marked 1 is still
  // upserted.
  if (t.remove && IsDeletion(row)) {
    s = sql::Run(db, t.remove, id);
  } else {
    auto st = sql::Stmt::Prepare(db, t.upsert);
    if (!st) return Fail(st.error());
    t.bind(*st, row);
    s = st->Run();
  }
  if (!s) return Fail(s.error());
  // Counts rows whose statement ran, not rows changed: an upsert held back by dirty = 1 or a
  // delete that matched nothing also gives true.
  return true;
}

// The reference points into s, so the caller increments the summary itself. The index is not
// checked and must be a position in kPullTables, 0 to 7.
int64_t& CounterOf(SyncSummary& s, int index) {
  // Must list the counters in the order of kPullTables; a new table needs an entry at the same
  // position.
  int64_t* counters[] = {&s.categories, &s.items,  &s.customers, &s.staff,
                         &s.discounts,  &s.config, &s.locations, &s.registers};
  return *counters[index];
}

}  // namespace

Json ToJson(const SyncSummary& s) {
  return Json{{"categories", s.categories}, {"items", s.items},         {"customers", s.customers},
              {"staff", s.staff},           {"discounts", s.discounts}, {"config", s.config},
              {"locations", s.locations},   {"registers", s.registers}, {"full", s.full},
              {"cursor", s.cursor}};
}

// The cursor is only returned here; SyncNow stores it after this succeeds. After a failed apply
// the old cursor therefore stays, and the next pull asks from the same position again.
Result<SyncSummary> ApplyPull(sql::Db& db, const nlohmann::json& reply) {
  SyncSummary summary;
  // Stands in when the reply has no usable "changes", so the loop below finds no lists and the
  // pull succeeds with nothing applied. It must outlive the pointer to it.
  const J empty = J::object();
  const J* changes = &empty;
  if (reply.is_object()) {
    if (auto it = reply.find("changes"); it != reply.end() && it->is_object()) changes = &*it;
    if (auto it = reply.find("full"); it != reply.end() && it->is_boolean())
      summary.full = it->get<bool>();
    // A cursor that is not a string is kept as JSON text, so 42 becomes "42". Without one the
    // summary's cursor is left alone, and SyncNow skips storing an empty cursor.
    if (auto it = reply.find("nextCursor"); it != reply.end() && !it->is_null())
      summary.cursor = it->is_string() ? it->get<std::string>()
                                       : it->dump(-1, ' ', false, J::error_handler_t::replace);
  }
  // Immediate: the apply reads tombstones before it writes, and a deferred transaction
  // could then not wait for another writer.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  for (int i = 0; i < static_cast<int>(std::size(kPullTables)); ++i) {
    const PullTable& t = kPullTables[i];
    auto list = changes->find(t.list);
    // A missing or malformed list skips that table only; the remaining ones are still applied.
    if (list == changes->end() || !list->is_array()) continue;
    for (const J& row : *list) {
      auto counted = ApplyRow(db, t, row);
      // Leaves before Commit, so one failing row keeps the whole pull from being committed,
      // including tables already processed.
      if (!counted) return Fail(counted.error());
      if (*counted) ++CounterOf(summary, i);
    }
  }
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  return summary;
}

std::string EncodeCursor(std::string_view cursor) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned matters: a byte above 127 could be negative as plain char, and the shift below would
  // then index outside kHex.
  for (unsigned char c : cursor) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first, then low: "+" is 0x2B and becomes %2B. Text beyond ASCII is encoded byte
      // by byte, so "ü" in UTF-8 becomes %C3%BC.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace wk::sync
