// The outbox: push records of changed master data and of bookings, and what an
// acknowledgement clears.
#include <algorithm>
#include <map>
#include <span>

#include "base/json.h"
#include "cloud/sync.h"

namespace wk::sync {

nlohmann::json Record::operator[](std::string_view key) const {
  nlohmann::json whole = ParseJsonWithinBounds<nlohmann::json>(text);
  if (!whole.is_object()) return nullptr;
  auto it = whole.find(key);
  return it == whole.end() ? nullptr : *it;
}

namespace {

using Row = sql::Stmt;

// Column writers by kind: append the value, or answer false when the column does not
// hold its kind.
bool Text(const Row& r, int col, std::string& out) {
  if (!r.IsText(col)) return false;
  AppendJsonString(out, r.TextView(col));
  return true;
}
bool OptText(const Row& r, int col, std::string& out) {
  if (!r.IsNull(col)) return Text(r, col, out);
  out += "null";
  return true;
}
bool Int(const Row& r, int col, std::string& out) {
  if (!r.IsInt(col)) return false;
  AppendJsonInt(out, r.Int(col));
  return true;
}
bool OptInt(const Row& r, int col, std::string& out) {
  if (!r.IsNull(col)) return Int(r, col, out);
  out += "null";
  return true;
}
// A real, written with a fraction (the library's own number writer); a value that is not
// finite is null.
bool Real(const Row& r, int col, std::string& out) {
  if (!r.IsNumber(col)) return false;
  AppendJsonReal(out, r.Real(col));
  return true;
}
// True exactly when the column holds 1.
bool Flag(const Row& r, int col, std::string& out) {
  if (!r.IsInt(col)) return false;
  out += r.Int(col) == 1 ? "true" : "false";
  return true;
}

using Writer = bool (*)(const Row&, int, std::string&);

struct Column {
  const char* key;
  Writer write;
};

// A member that is not a column: a fixed value ("type"), or, with no value, a gap that the
// caller fills afterwards (an order's lines and payments).
struct Extra {
  std::string_view key;
  std::string_view value;
};

// How one kind of record is written: its members in ascending key order, each with its
// `{"key":` or `,"key":` ready, so that a row costs only its values.
class Layout {
 public:
  Layout(std::span<const Column> cols, int first, std::initializer_list<Extra> extras) {
    int col = first;
    for (const Column& c : cols) members_.push_back({c.key, col++, c.write, {}});
    for (const Extra& e : extras) members_.push_back({e.key, -1, nullptr, e.value});
    std::sort(members_.begin(), members_.end(),
              [](const Member& a, const Member& b) { return a.key < b.key; });
    for (size_t i = 0; i < members_.size(); ++i)
      members_[i].prefix = std::string(i ? "," : "{") + "\"" + std::string(members_[i].key) + "\":";
  }

  // Appends the row's object; false, with `out` as it was, when a column fails its kind.
  // The positions of the gaps go to `gaps` in key order.
  bool Write(const Row& r, std::string& out, std::vector<size_t>* gaps = nullptr) const {
    const size_t start = out.size();
    if (members_.empty()) out += '{';
    for (const Member& m : members_) {
      out += m.prefix;
      if (m.write) {
        if (!m.write(r, m.column, out)) {
          out.resize(start);
          return false;
        }
      } else if (!m.value.empty()) {
        out += m.value;
      } else if (gaps) {
        gaps->push_back(out.size());
      }
    }
    out += '}';
    return true;
  }

 private:
  struct Member {
    std::string_view key;
    int column;
    Writer write;
    std::string_view value;
    std::string prefix;
  };
  std::vector<Member> members_;
};

constexpr Column kCategoryColumns[] = {{"name", Text}, {"sort", Int}};
constexpr Column kItemColumns[] = {{"categoryId", OptText},
                                   {"name", Text},
                                   {"priceCents", Int},
                                   {"taxRate", Int},
                                   {"takeawayTaxRate", OptInt},
                                   {"available", Flag},
                                   {"sort", Int},
                                   {"barcode", OptText},
                                   {"station", Text}};
constexpr Column kStaffColumns[] = {
    {"name", Text}, {"pinHash", Text}, {"role", Text}, {"active", Flag}};
constexpr Column kCustomerColumns[] = {
    {"name", Text},       {"email", OptText}, {"phone", OptText}, {"company", OptText},
    {"address", OptText}, {"taxId", OptText}, {"note", OptText},  {"loyaltyPoints", Int}};
constexpr Column kIngredientColumns[] = {
    {"name", Text}, {"unit", Text}, {"packSize", Real}, {"packPriceCents", Int}};
constexpr Column kRecipeColumns[] = {{"itemId", Text}, {"ingredientId", Text}, {"amount", Real}};
constexpr Column kOrderColumns[] = {
    {"clientUuid", Text},   {"receiptNo", Text},     {"soldAt", Text},  {"totalCents", Int},
    {"itemCount", Int},     {"paymentMethod", Text}, {"dineIn", Flag},  {"tableLabel", OptText},
    {"status", Text},       {"discountCents", Int},  {"tipCents", Int}, {"stornoOf", OptText},
    {"customerId", OptText}};
constexpr Column kLineColumns[] = {
    {"name", Text}, {"priceCents", Int}, {"qty", Int}, {"taxRate", Int}, {"itemId", OptText}};
constexpr Column kPaymentColumns[] = {
    {"seq", Int}, {"method", Text}, {"amountCents", Int}, {"givenCents", Int}};
constexpr Column kShiftColumns[] = {
    {"clientUuid", Text},           {"openedAt", Text},          {"closedAt", OptText},
    {"openingFloatCents", Int},     {"countedCents", OptInt},    {"expectedCents", OptInt},
    {"diffCents", OptInt},          {"salesTotalCents", OptInt}, {"salesCount", OptInt},
    {"cashTotalCents", OptInt},     {"cardTotalCents", OptInt},  {"tipTotalCents", OptInt},
    {"discountTotalCents", OptInt}, {"stornoCount", OptInt},     {"stornoTotalCents", OptInt},
    {"countingJson", OptText},      {"zNumber", OptInt}};
constexpr Column kCashColumns[] = {{"clientUuid", Text}, {"shiftUuid", Text}, {"kind", Text},
                                   {"amountCents", Int}, {"reason", Text},    {"createdAt", Text}};

// One master table of the outbox: its statement reads the id first, then the data
// columns, then `updated_at` (never sent; it guards the acknowledgement).
struct MasterTable {
  const char* entity;
  const char* select;
  std::span<const Column> data;
  const char* clear;  // ?1 id, ?2 the collected `updated_at`
};

const MasterTable kMasterTables[] = {
    {"category", "SELECT id, name, sort, updated_at FROM categories WHERE dirty = 1 ORDER BY sort",
     kCategoryColumns, "UPDATE categories SET dirty = 0 WHERE id = ?1 AND updated_at IS ?2"},
    {"item",
     "SELECT id, category_id, name, price_cents, tax_rate, takeaway_tax_rate, available, sort, "
     "barcode, station, updated_at FROM items WHERE dirty = 1 ORDER BY sort",
     kItemColumns, "UPDATE items SET dirty = 0 WHERE id = ?1 AND updated_at IS ?2"},
    {"staff",
     "SELECT id, name, pin_hash, role, active, updated_at FROM staff WHERE dirty = 1 "
     "ORDER BY rowid",
     kStaffColumns, "UPDATE staff SET dirty = 0 WHERE id = ?1 AND updated_at IS ?2"},
    {"customer",
     "SELECT id, name, email, phone, company, address, tax_id, note, loyalty_points, "
     "updated_at FROM customers WHERE dirty = 1 ORDER BY rowid",
     kCustomerColumns, "UPDATE customers SET dirty = 0 WHERE id = ?1 AND updated_at IS ?2"},
    {"ingredient",
     "SELECT id, name, unit, pack_size, pack_price_cents, updated_at FROM ingredients "
     "WHERE dirty = 1 ORDER BY rowid",
     kIngredientColumns, "UPDATE ingredients SET dirty = 0 WHERE id = ?1 AND updated_at IS ?2"},
};

constexpr char kRecipeSelect[] =
    "SELECT item_id, ingredient_id, amount, updated_at FROM recipe_items WHERE dirty = 1 "
    "ORDER BY rowid";
constexpr char kRecipeClear[] =
    "UPDATE recipe_items SET dirty = 0 WHERE item_id = ?1 AND ingredient_id = ?2 "
    "AND updated_at IS ?3";
constexpr char kTombstoneSelect[] = "SELECT entity, id, at FROM sync_tombstones ORDER BY rowid";
constexpr char kTombstoneClear[] =
    "DELETE FROM sync_tombstones WHERE entity = ?1 AND id = ?2 AND at IS ?3";

// The start of a master record up to its data: `{"clientUuid":"…","data":`.
std::string MasterHead(std::string_view uuid) {
  std::string out = "{\"clientUuid\":";
  AppendJsonString(out, uuid);
  out += ",\"data\":";
  return out;
}

// The rest after the data: `,"entity":"…","type":"master"}`.
void MasterTail(std::string& out, std::string_view entity) {
  out += ",\"entity\":";
  AppendJsonString(out, entity);
  out += ",\"type\":\"master\"}";
}

// Steps through a prepared statement; a stepping failure ends the list quietly, as the
// outbox is read again at the next push.
template <class F>
void EachRowQuietly(sql::Stmt& stmt, F take) {
  for (;;) {
    auto row = stmt.Step();
    if (!row || !*row) return;
    take(static_cast<const sql::Stmt&>(stmt));
  }
}

// Columns are read by number: the ids first, `updated_at` (or `at`) last.
std::optional<std::string> Stamp(const Row& r, int col) {
  if (r.IsText(col)) return r.Text(col);
  return std::nullopt;
}

// All rows of one order's lines or payments as a JSON array; a failed statement is the
// error, an unreadable row makes the array none (the order then waits; a receipt without
// some of its lines must never reach the cloud as if it were whole).
Result<bool> OrderPart(sql::Stmt& stmt, std::string_view uuid, const Layout& layout,
                       std::string& out) {
  stmt.Reset();
  stmt.Bind(1, uuid);
  out = "[";
  bool unreadable = false;
  Status s = sql::EachRow(stmt, [&](const Row& r) {
    if (unreadable) return;
    if (out.size() > 1) out += ',';
    if (!layout.Write(r, out)) unreadable = true;
  });
  if (!s) return Fail(s.error());
  out += ']';
  return !unreadable;
}

// Every row of `select` written through `layout`, skipping unreadable rows.
Result<std::vector<Record>> ReadRecords(sql::Db& db, const char* select, const Layout& layout) {
  auto stmt = sql::Query(db, select);
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, [&](const Row& r) {
    Record rec;
    if (!layout.Write(r, rec.text)) return std::optional<Record>();
    return std::optional<Record>(std::move(rec));
  });
}

}  // namespace

Result<MasterOutbox> CollectDirty(sql::Db& db) {
  static const std::vector<Layout> layouts = [] {
    std::vector<Layout> out;
    for (const MasterTable& t : kMasterTables)
      out.emplace_back(t.data, 1, std::initializer_list<Extra>{});
    return out;
  }();
  static const Layout recipe_layout(kRecipeColumns, 0, {});
  MasterOutbox out;
  for (size_t i = 0; i < std::size(kMasterTables); ++i) {
    const MasterTable& t = kMasterTables[i];
    auto stmt = sql::Query(db, t.select);
    if (!stmt) return Fail(stmt.error());
    const int stamp_col = static_cast<int>(t.data.size()) + 1;
    EachRowQuietly(*stmt, [&](const Row& r) {
      if (!r.IsText(0)) return;
      std::string id = r.Text(0);
      Record rec{MasterHead(id)};
      if (!layouts[i].Write(r, rec.text)) return;
      MasterTail(rec.text, t.entity);
      out.records.push_back(std::move(rec));
      out.collected.push_back({t.entity, id, false, Stamp(r, stamp_col)});
    });
  }
  auto recipes = sql::Query(db, kRecipeSelect);
  if (!recipes) return Fail(recipes.error());
  EachRowQuietly(*recipes, [&](const Row& r) {
    std::string data;
    if (!recipe_layout.Write(r, data)) return;
    std::string uuid = r.Text(0) + "|" + r.Text(1);
    Record rec{MasterHead(uuid) + data};
    MasterTail(rec.text, "recipe");
    out.records.push_back(std::move(rec));
    out.collected.push_back({"recipe", uuid, false, Stamp(r, 3)});
  });
  auto tombs = sql::Query(db, kTombstoneSelect);
  if (!tombs) return Fail(tombs.error());
  EachRowQuietly(*tombs, [&](const Row& r) {
    if (!r.IsText(0) || !r.IsText(1)) return;
    std::string entity = r.Text(0);
    std::string id = r.Text(1);
    Record rec{"{\"clientUuid\":"};
    AppendJsonString(rec.text, id);
    rec.text += ",\"deleted\":1";
    MasterTail(rec.text, entity);
    out.records.push_back(std::move(rec));
    out.collected.push_back({entity, id, true, Stamp(r, 2)});
  });
  return out;
}

void ClearDirty(sql::Db& db, const std::vector<std::string>& acked,
                const std::vector<Collected>& collected) {
  std::multimap<std::string, const Collected*> by_uuid;
  for (const Collected& c : collected) by_uuid.emplace(c.client_uuid, &c);
  for (const std::string& id : acked) {
    auto [from, to] = by_uuid.equal_range(id);
    for (auto it = from; it != to; ++it) {
      const Collected& c = *it->second;
      // Each statement stands on its own; a failure leaves the mark for the next push.
      if (c.deletion) {
        (void)sql::Run(db, kTombstoneClear, c.entity, c.client_uuid, c.stamp);
      } else if (c.entity == "recipe") {
        size_t bar = c.client_uuid.find('|');
        (void)sql::Run(db, kRecipeClear, c.client_uuid.substr(0, bar),
                       c.client_uuid.substr(bar + 1), c.stamp);
      } else {
        for (const MasterTable& t : kMasterTables)
          if (c.entity == t.entity) (void)sql::Run(db, t.clear, c.client_uuid, c.stamp);
      }
    }
  }
}

Result<std::vector<Record>> UnsyncedOrders(sql::Db& db) {
  // "items" and "payments" are gaps, filled once the order's lines and payments are read.
  static const Layout order_layout(kOrderColumns, 0,
                                   {{"type", "\"order\""}, {"items", {}}, {"payments", {}}});
  static const Layout line_layout(kLineColumns, 0, {});
  static const Layout payment_layout(kPaymentColumns, 0, {});
  struct Pending {
    Record rec;
    std::string uuid;
    std::vector<size_t> gaps;  // where "items" and "payments" take their arrays
  };
  auto stmt = sql::Query(
      db,
      "SELECT client_uuid, receipt_no, sold_at, total_cents, item_count, payment_method, "
      "dine_in, table_label, status, discount_cents, tip_cents, storno_of, customer_id "
      "FROM orders WHERE synced = 0 ORDER BY sold_at LIMIT 100");
  if (!stmt) return Fail(stmt.error());
  auto orders = sql::ReadableRows(*stmt, [](const Row& r) {
    Pending p;
    if (!order_layout.Write(r, p.rec.text, &p.gaps)) return std::optional<Pending>();
    p.uuid = r.Text(0);
    return std::optional<Pending>(std::move(p));
  });
  if (!orders) return Fail(orders.error());
  auto line_stmt = sql::Query(db,
                              "SELECT name, price_cents, qty, tax_rate, item_id FROM order_items "
                              "WHERE order_uuid = ?1 ORDER BY id");
  if (!line_stmt) return Fail(line_stmt.error());
  auto payment_stmt = sql::Query(db,
                                 "SELECT seq, method, amount_cents, given_cents FROM payments "
                                 "WHERE order_uuid = ?1 ORDER BY seq");
  if (!payment_stmt) return Fail(payment_stmt.error());
  std::vector<Record> out;
  out.reserve(orders->size());
  std::string lines, payments;
  for (Pending& order : *orders) {
    auto lines_read = OrderPart(*line_stmt, order.uuid, line_layout, lines);
    if (!lines_read) return Fail(lines_read.error());
    auto payments_read = OrderPart(*payment_stmt, order.uuid, payment_layout, payments);
    if (!payments_read) return Fail(payments_read.error());
    if (!*lines_read || !*payments_read) continue;
    // The later gap first, so that the earlier position still holds.
    order.rec.text.insert(order.gaps[1], payments);
    order.rec.text.insert(order.gaps[0], lines);
    out.push_back(std::move(order.rec));
  }
  return out;
}

Result<std::vector<Record>> UnsyncedShiftRows(sql::Db& db) {
  static const Layout shift_layout(kShiftColumns, 0, {{"type", "\"shift\""}});
  static const Layout cash_layout(kCashColumns, 0, {{"type", "\"cash_movement\""}});
  auto shifts =
      ReadRecords(db,
                  "SELECT client_uuid, opened_at, closed_at, opening_float_cents, counted_cents, "
                  "expected_cents, diff_cents, sales_total_cents, sales_count, cash_total_cents, "
                  "card_total_cents, tip_total_cents, discount_total_cents, storno_count, "
                  "storno_total_cents, counting_json, z_number FROM shifts "
                  "WHERE synced = 0 AND closed_at IS NOT NULL ORDER BY rowid LIMIT 50",
                  shift_layout);
  if (!shifts) return Fail(shifts.error());
  auto moves = ReadRecords(db,
                           "SELECT client_uuid, shift_uuid, kind, amount_cents, reason, "
                           "created_at FROM cash_movements WHERE synced = 0 "
                           "ORDER BY rowid LIMIT 200",
                           cash_layout);
  if (!moves) return Fail(moves.error());
  shifts->insert(shifts->end(), std::make_move_iterator(moves->begin()),
                 std::make_move_iterator(moves->end()));
  return shifts;
}

std::string PushBody(const std::vector<Record>& records) {
  size_t size = 16;
  for (const Record& r : records) size += r.text.size() + 1;
  std::string body;
  body.reserve(size);
  body = "{\"records\":[";
  for (const Record& r : records) {
    if (&r != records.data()) body += ',';
    body += r.text;
  }
  body += "]}";
  return body;
}

Status MarkOrdersSynced(sql::Db& db, const std::vector<std::string>& ids) {
  if (ids.empty()) return Ok();
  auto stmt = sql::Query(db, "UPDATE orders SET synced = 1 WHERE client_uuid = ?1");
  if (!stmt) return Fail(stmt.error());
  for (const std::string& id : ids) {
    stmt->Reset();
    if (Status s = stmt->Bind(1, id).Run(); !s) return s;
  }
  return Ok();
}

}  // namespace wk::sync
