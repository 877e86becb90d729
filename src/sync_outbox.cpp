// The outbox: push records of changed master data and of bookings, and what an
// acknowledgement clears.
#include <cmath>
#include <map>
#include <span>

#include "sync.h"

namespace wk::sync {
namespace {

using Row = sql::Stmt;

// Column readers by kind; none when the column does not hold its kind.
std::optional<Record> Text(const Row& r, int col) {
  // A NULL or a number in a text column gives none, and through ReadObject that drops the whole
  // row instead of sending a converted value.
  if (!r.IsText(col)) return std::nullopt;
  return Record(r.Text(col));
}
std::optional<Record> OptText(const Row& r, int col) {
  // NULL is a legal value here and goes out as an explicit null under its key. None stays reserved
  // for a value of the wrong kind.
  if (r.IsNull(col)) return Record(nullptr);
  return Text(r, col);
}
std::optional<Record> Int(const Row& r, int col) {
  if (!r.IsInt(col)) return std::nullopt;
  return Record(r.Int(col));
}
std::optional<Record> OptInt(const Row& r, int col) {
  if (r.IsNull(col)) return Record(nullptr);
  return Int(r, col);
}
// A real, written with a fraction; a value that is not finite is null.
std::optional<Record> Real(const Row& r, int col) {
  if (!r.IsNumber(col)) return std::nullopt;
  double v = r.Real(col);
  // JSON has no notation for infinity or NaN. The null keeps the row in the push, where none would
  // drop it.
  if (!std::isfinite(v)) return Record(nullptr);
  return Record(v);
}
// True exactly when the column holds 1.
std::optional<Record> Flag(const Row& r, int col) {
  // NULL is not an integer either, so an unset flag holds its row back rather than going out as
  // false.
  if (!r.IsInt(col)) return std::nullopt;
  return Record(r.Int(col) == 1);
}

using Reader = std::optional<Record> (*)(const Row&, int);

// Pairs a key of the outgoing object with the reader for its column. The lists below carry no
// column numbers: position alone ties an entry to its SELECT, so a column added, dropped or moved
// in one needs the same change in the other.
struct Column {
  const char* key;
  Reader read;
};

// Reads the columns from `first` on into an object; none when one of them fails its kind.
std::optional<Record> ReadObject(const Row& r, int first, std::span<const Column> cols) {
  Record out = Record::object();
  int col = first;
  for (const Column& c : cols) {
    // The index moves on with each entry, so entry i reads column first + i. With first = 1,
    // kCategoryColumns reads name from column 1 and sort from column 2.
    auto v = c.read(r, col++);
    if (!v) return std::nullopt;
    out[c.key] = std::move(*v);
  }
  return out;
}

constexpr Column kCategoryColumns[] = {{"name", Text}, {"sort", Int}};
constexpr Column kItemColumns[] = {
    {"categoryId", OptText}, {"name", Text}, {"priceCents", Int},  {"taxRate", Int},
    {"takeawayTaxRate", OptInt}, {"available", Flag}, {"sort", Int}, {"barcode", OptText},
    {"station", Text}};
constexpr Column kStaffColumns[] = {
    {"name", Text}, {"pinHash", Text}, {"role", Text}, {"active", Flag}};
constexpr Column kCustomerColumns[] = {
    {"name", Text},     {"email", OptText}, {"phone", OptText}, {"company", OptText},
    {"address", OptText}, {"taxId", OptText}, {"note", OptText}, {"loyaltyPoints", Int}};
constexpr Column kIngredientColumns[] = {
    {"name", Text}, {"unit", Text}, {"packSize", Real}, {"packPriceCents", Int}};
// Both ids are data as well as key, so this list is read from column 0, not from 1 as for the
// master tables.
constexpr Column kRecipeColumns[] = {{"itemId", Text}, {"ingredientId", Text}, {"amount", Real}};
constexpr Column kOrderColumns[] = {
    {"clientUuid", Text}, {"receiptNo", Text},     {"soldAt", Text},     {"totalCents", Int},
    {"itemCount", Int},   {"paymentMethod", Text}, {"dineIn", Flag},     {"tableLabel", OptText},
    {"status", Text},     {"discountCents", Int},  {"tipCents", Int},    {"stornoOf", OptText},
    {"customerId", OptText}};
constexpr Column kLineColumns[] = {
    {"name", Text}, {"priceCents", Int}, {"qty", Int}, {"taxRate", Int}, {"itemId", OptText}};
// No entry may be NULL: a payment without given_cents is unreadable, and OrderPart then holds back
// the whole order.
constexpr Column kPaymentColumns[] = {
    {"seq", Int}, {"method", Text}, {"amountCents", Int}, {"givenCents", Int}};
// The totals may be NULL and are then sent as null, so a closed shift without them is still
// uploaded.
constexpr Column kShiftColumns[] = {
    {"clientUuid", Text},         {"openedAt", Text},          {"closedAt", OptText},
    {"openingFloatCents", Int},   {"countedCents", OptInt},    {"expectedCents", OptInt},
    {"diffCents", OptInt},        {"salesTotalCents", OptInt}, {"salesCount", OptInt},
    {"cashTotalCents", OptInt},   {"cardTotalCents", OptInt},  {"tipTotalCents", OptInt},
    {"discountTotalCents", OptInt}, {"stornoCount", OptInt},   {"stornoTotalCents", OptInt},
    {"countingJson", OptText},    {"zNumber", OptInt}};
constexpr Column kCashColumns[] = {
    {"clientUuid", Text}, {"shiftUuid", Text}, {"kind", Text},
    {"amountCents", Int}, {"reason", Text},    {"createdAt", Text}};

// One master table of the outbox: its statement reads the id first, then the data
// columns, then `updated_at` (never sent; it guards the acknowledgement).
struct MasterTable {
  // Sent with each record and compared again in ClearDirty to find the clearing statement, so it
  // has to be unique among the tables.
  const char* entity;
  const char* select;
  // Its size also locates the stamp in CollectDirty, so the SELECT must have `updated_at` directly
  // after these columns.
  std::span<const Column> data;
  const char* clear;  // ?1 id, ?2 the collected `updated_at`
};

// Records are collected in this order, so categories come before the items that refer to them. In
// the clearing statements a row whose `updated_at` has changed since it was collected no longer
// matches and keeps its mark, which lets the later edit go out too. IS also matches NULL with
// NULL, where = would never be true and the row would stay dirty for good.
const MasterTable kMasterTables[] = {
    {"category",
     "SELECT id, name, sort, updated_at FROM categories WHERE dirty = 1 ORDER BY sort",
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

// Recipe rows have a key of two columns, so they cannot go through MasterTable, whose clearing
// statement takes a single id.
constexpr char kRecipeSelect[] =
    "SELECT item_id, ingredient_id, amount, updated_at FROM recipe_items WHERE dirty = 1 "
    "ORDER BY rowid";
constexpr char kRecipeClear[] =
    "UPDATE recipe_items SET dirty = 0 WHERE item_id = ?1 AND ingredient_id = ?2 "
    "AND updated_at IS ?3";
// There is no dirty column to test: a deletion record waits simply by existing, until
// kTombstoneClear removes it.
constexpr char kTombstoneSelect[] = "SELECT entity, id, at FROM sync_tombstones ORDER BY rowid";
// tombstones::Write replaces the record when the same row is deleted again. The comparison of `at`
// keeps that newer record if only the older one was acknowledged.
constexpr char kTombstoneClear[] =
    "DELETE FROM sync_tombstones WHERE entity = ?1 AND id = ?2 AND at IS ?3";

Record MasterRecord(const std::string& entity, const std::string& uuid, Record data) {
  return Record{{"type", "master"}, {"entity", entity}, {"clientUuid", uuid}, {"data", data}};
}

// Steps through a prepared statement; a stepping failure ends the list quietly, as the
// outbox is read again at the next push.
template <class F>
void EachRowQuietly(sql::Stmt& stmt, F take) {
  for (;;) {
    auto row = stmt.Step();
    // An error and the normal end both leave the loop here, so rows taken before a failure are
    // still sent.
    if (!row || !*row) return;
    take(static_cast<const sql::Stmt&>(stmt));
  }
}

// Columns are read by number: the ids first, `updated_at` (or `at`) last.
std::optional<std::string> Stamp(const Row& r, int col) {
  // A missing stamp is no reason to drop the row: it is sent all the same and collected with none
  // as its stamp.
  if (r.IsText(col)) return r.Text(col);
  return std::nullopt;
}

// All rows of one order's lines or payments; a failed statement is the error, an
// unreadable row makes the list none (the order then waits; a receipt without some of
// its lines must never reach the cloud as if it were whole).
Result<std::optional<std::vector<Record>>> OrderPart(sql::Stmt& stmt, const std::string& uuid,
                                                   std::span<const Column> cols) {
  // One prepared statement serves all orders in turn. SQLite refuses to bind on a statement that
  // has been stepped and not reset, so the reset must come first.
  stmt.Reset();
  stmt.Bind(1, uuid);
  std::vector<Record> out;
  bool unreadable = false;
  Status s = sql::EachRow(stmt, [&](const Row& r) {
    auto rec = ReadObject(r, 0, cols);
    // The callback cannot stop the loop, so the failure is kept in a flag and judged after the
    // last row.
    if (!rec) unreadable = true;
    else out.push_back(std::move(*rec));
  });
  if (!s) return Fail(s.error());
  // None is not the same as empty: an order without payment rows yields an empty list and is still
  // sent.
  if (unreadable) return std::optional<std::vector<Record>>();
  return std::optional<std::vector<Record>>(std::move(out));
}

// Reads every row of `select` through `read`, skipping unreadable rows.
Result<std::vector<Record>> ReadRecords(sql::Db& db, const char* select,
                                        std::optional<Record> (*read)(const Row&)) {
  auto stmt = sql::Query(db, select);
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, read);
}

std::optional<Record> ShiftRecord(const Row& r) {
  auto rec = ReadObject(r, 0, kShiftColumns);
  if (rec) (*rec)["type"] = "shift";
  return rec;
}

std::optional<Record> CashMovementRecord(const Row& r) {
  auto rec = ReadObject(r, 0, kCashColumns);
  if (rec) (*rec)["type"] = "cash_movement";
  return rec;
}

}  // namespace

// Fills two lists in step: `records` is what gets sent, `collected` keeps the key and stamp that
// ClearDirty needs afterwards. Both grow only once a row has been read completely, so their
// entries correspond by index. A statement that cannot be prepared fails the whole collection,
// while a failure during stepping only shortens it.
Result<MasterOutbox> CollectDirty(sql::Db& db) {
  MasterOutbox out;
  for (const MasterTable& t : kMasterTables) {
    auto stmt = sql::Query(db, t.select);
    if (!stmt) return Fail(stmt.error());
    // The id takes column 0 and the data starts at 1, so the stamp follows the data: column 3 for
    // categories with 2 data columns, column 10 for items with 9.
    const int stamp_col = static_cast<int>(t.data.size()) + 1;
    EachRowQuietly(*stmt, [&](const Row& r) {
      // A row skipped here or below enters neither list, so it keeps its dirty mark and does not
      // hold up the others.
      if (!r.IsText(0)) return;
      auto data = ReadObject(r, 1, t.data);
      if (!data) return;
      std::string id = r.Text(0);
      out.records.push_back(MasterRecord(t.entity, id, std::move(*data)));
      out.collected.push_back({t.entity, id, false, Stamp(r, stamp_col)});
    });
  }
  auto recipes = sql::Query(db, kRecipeSelect);
  if (!recipes) return Fail(recipes.error());
  EachRowQuietly(*recipes, [&](const Row& r) {
    auto data = ReadObject(r, 0, kRecipeColumns);
    if (!data) return;
    // Item "i1" and ingredient "g7" give "i1|g7". ClearDirty splits at the first bar, so an item
    // id must not contain one. ReadObject has already established that both columns hold text.
    std::string uuid = r.Text(0) + "|" + r.Text(1);
    out.records.push_back(MasterRecord("recipe", uuid, std::move(*data)));
    out.collected.push_back({"recipe", uuid, false, Stamp(r, 3)});
  });
  auto tombs = sql::Query(db, kTombstoneSelect);
  if (!tombs) return Fail(tombs.error());
  EachRowQuietly(*tombs, [&](const Row& r) {
    if (!r.IsText(0) || !r.IsText(1)) return;
    std::string entity = r.Text(0);
    std::string id = r.Text(1);
    // A deletion carries no data, only its mark. The `true` in the collected entry leads
    // ClearDirty to the deletion record instead of the table of that entity.
    out.records.push_back(Record{
        {"type", "master"}, {"entity", entity}, {"clientUuid", id}, {"deleted", 1}});
    out.collected.push_back({entity, id, true, Stamp(r, 2)});
  });
  return out;
}

void ClearDirty(sql::Db& db, const std::vector<std::string>& acked,
                const std::vector<Collected>& collected) {
  // A multimap, because one id can be collected several times, for instance under two entities. An
  // acknowledgement names the id alone, so every entry under it is cleared. The pointers refer
  // into `collected`, which must stay unchanged while the map is in use.
  std::multimap<std::string, const Collected*> by_uuid;
  for (const Collected& c : collected) by_uuid.emplace(c.client_uuid, &c);
  for (const std::string& id : acked) {
    // An acknowledged id that was not collected gives an empty range and changes nothing.
    auto [from, to] = by_uuid.equal_range(id);
    for (auto it = from; it != to; ++it) {
      const Collected& c = *it->second;
      // Each statement stands on its own; a failure leaves the mark for the next push.
      if (c.deletion) {
        (void)sql::Run(db, kTombstoneClear, c.entity, c.client_uuid, c.stamp);
      } else if (c.entity == "recipe") {
        // Takes apart the key joined in CollectDirty: "i1|g7" has its bar at 2, which gives "i1"
        // and "g7".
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

// Answers at most 100 orders, earliest sale first, each with its lines and payments nested inside.
// Nothing is marked here; an order stays in the selection until MarkOrdersSynced has run for it.
Result<std::vector<Record>> UnsyncedOrders(sql::Db& db) {
  auto stmt = sql::Query(
      db,
      "SELECT client_uuid, receipt_no, sold_at, total_cents, item_count, payment_method, "
      "dine_in, table_label, status, discount_cents, tip_cents, storno_of, customer_id "
      "FROM orders WHERE synced = 0 ORDER BY sold_at LIMIT 100");
  if (!stmt) return Fail(stmt.error());
  auto orders = sql::ReadableRows(*stmt, [](const Row& r) {
    auto rec = ReadObject(r, 0, kOrderColumns);
    if (rec) (*rec)["type"] = "order";
    return rec;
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
  for (Record& order : *orders) {
    // The Text reader for clientUuid has let only text through, so this conversion meets a string.
    std::string uuid = order["clientUuid"];
    auto lines = OrderPart(*line_stmt, uuid, kLineColumns);
    if (!lines) return Fail(lines.error());
    auto payments = OrderPart(*payment_stmt, uuid, kPaymentColumns);
    if (!payments) return Fail(payments.error());
    // Errors have already returned above. None at this point means an unreadable line or payment:
    // the order is passed over, keeps synced = 0, and the remaining orders still go out.
    if (!*lines || !*payments) continue;
    // Set explicitly so that an order without lines carries an empty array rather than no key at
    // all.
    order["items"] = Record::array();
    for (Record& line : **lines) order["items"].push_back(std::move(line));
    order["payments"] = Record::array();
    for (Record& payment : **payments) order["payments"].push_back(std::move(payment));
    out.push_back(std::move(order));
  }
  return out;
}

// Only closed shifts are taken, but a cash movement does not wait for its shift to close: the
// second query looks at `synced` alone. With the two limits a call returns at most 250 records.
Result<std::vector<Record>> UnsyncedShiftRows(sql::Db& db) {
  auto shifts = ReadRecords(
      db,
      "SELECT client_uuid, opened_at, closed_at, opening_float_cents, counted_cents, "
      "expected_cents, diff_cents, sales_total_cents, sales_count, cash_total_cents, "
      "card_total_cents, tip_total_cents, discount_total_cents, storno_count, "
      "storno_total_cents, counting_json, z_number FROM shifts "
      "WHERE synced = 0 AND closed_at IS NOT NULL ORDER BY rowid LIMIT 50",
      ShiftRecord);
  if (!shifts) return Fail(shifts.error());
  auto moves = ReadRecords(db,
                           "SELECT client_uuid, shift_uuid, kind, amount_cents, reason, "
                           "created_at FROM cash_movements WHERE synced = 0 "
                           "ORDER BY rowid LIMIT 200",
                           CashMovementRecord);
  if (!moves) return Fail(moves.error());
  // Shifts and movements share one list, shifts first, and are told apart by the "type" their
  // readers add.
  shifts->insert(shifts->end(), std::make_move_iterator(moves->begin()),
                 std::make_move_iterator(moves->end()));
  return shifts;
}

Status MarkOrdersSynced(sql::Db& db, const std::vector<std::string>& ids) {
  if (ids.empty()) return Ok();
  auto stmt = sql::Query(db, "UPDATE orders SET synced = 1 WHERE client_uuid = ?1");
  if (!stmt) return Fail(stmt.error());
  for (const std::string& id : ids) {
    // No transaction is opened here: if the third id fails, the first two stay marked unless the
    // caller's own transaction undoes them. An id without an order updates no row.
    stmt->Reset();
    if (Status s = stmt->Bind(1, id).Run(); !s) return s;
  }
  return Ok();
}

}  // namespace wk::sync
