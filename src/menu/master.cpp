// Categories and items with their ordering, option groups and options.
#include "menu/master.h"

#include <algorithm>

#include "base/clock.h"
#include "base/json.h"
#include "base/money.h"
#include "base/text.h"
#include "platform/uuid.h"
#include "store/audit.h"
#include "store/sql.h"
#include "store/tombstones.h"

namespace wk::master {

using sql::Query;
using sql::QueryInt;
using sql::Write;

namespace {

// A next sort number ("SELECT COALESCE(MAX(sort), 0) + 1 ..."); 1 when the read fails.
template <class... A>
int64_t NextSort(sql::Db& db, std::string_view sql, const A&... values) {
  // COALESCE turns the NULL that MAX gives for an empty list into 0, so the first entry gets 1.
  // With sort numbers 1, 2 and 5 the next is 6: gaps are not filled, and a new entry goes to the
  // end.
  return QueryInt(db, sql, values...).value_or(1);
}

// Expects a COUNT statement with the id as ?1. A read that fails counts as "not there", so callers
// then answer with their "nicht gefunden" message and write nothing.
bool Exists(sql::Db& db, std::string_view count_sql, const std::string& id) {
  auto n = QueryInt(db, count_sql, id);
  return n && *n > 0;
}

// The ids of a list in its current order; unreadable rows are left out.
template <class... A>
Result<std::vector<std::string>> ReadIds(sql::Db& db, std::string_view sql, const A&... values) {
  auto st = Query(db, sql, values...);
  if (!st) return Fail(st.error());
  // The rows are collected into a vector of their own, so the reorder functions can hand the list
  // to SwapSort, which changes the order in memory before it writes.
  return sql::ReadableRows(*st, [](const sql::Stmt& r) -> std::optional<std::string> {
    if (!r.IsText(0)) return std::nullopt;
    return r.Text(0);
  });
}

// Each parent with its children, both lists read in the order of their statements: the
// rows that `read_*` cannot take are left out (these listings skip unreadable rows), a
// failed read of parents or children fails the whole.
template <class P, class C, class ReadP, class ReadC, class Children>
Result<std::vector<P>> ReadNested(sql::Db& db, Result<sql::Stmt> parents,
                                  std::string_view child_sql, ReadP read_parent, ReadC read_child,
                                  Children children_of) {
  // The parent statement comes in as an unchecked Result, which lets callers pass Query(...)
  // directly. Its error surfaces here, before anything is read.
  if (!parents) return Fail(parents.error());
  auto read = sql::ReadableRows(*parents, read_parent);
  if (!read) return Fail(read.error());
  std::vector<P> out = std::move(*read);
  auto kids = sql::Query(db, child_sql);
  if (!kids) return Fail(kids.error());
  // One prepared child statement serves every parent. It must be reset before each Bind, because
  // SQLite refuses new bindings on a statement that has been stepped and not reset.
  for (auto& p : out) {
    kids->Reset();
    kids->Bind(1, p.id);
    auto children = sql::ReadableRows(*kids, read_child);
    if (!children) return Fail(children.error());
    // `children_of` must return a reference to the parent's own list; a returned copy would be
    // filled and lost.
    children_of(p) = std::move(*children);
  }
  return out;
}

}  // namespace

// ---- Categories and items ----

Result<std::vector<MasterCategory>> LoadMasterData(sql::Db& db) {
  // The name breaks ties between equal sort numbers. ReorderCategory and ReorderItem read their
  // ids with the same ORDER BY, so "one up" there means one place up in this listing; change the
  // orders together.
  return ReadNested<MasterCategory, MasterItem>(
      db, Query(db, "SELECT id, name FROM categories ORDER BY sort, name"),
      "SELECT id, name, price_cents, tax_rate, takeaway_tax_rate, available, station "
      "FROM items WHERE category_id = ?1 ORDER BY sort, name",
      [](const sql::Stmt& r) -> std::optional<MasterCategory> {
        // Dropping a category here drops its items from the result as well, since children are
        // read only for the parents that were kept.
        if (!r.IsText(0) || !r.IsText(1)) return std::nullopt;
        return MasterCategory{r.Text(0), r.Text(1), {}};
      },
      [](const sql::Stmt& r) -> std::optional<MasterItem> {
        // Types are checked before any value is taken. Column 4, the takeaway rate, is the one
        // that may be NULL, and then the item has no rate of its own for takeaway. A price stored
        // as the real number 2.5 leaves the whole item out.
        bool readable = r.IsText(0) && r.IsText(1) && r.IsInt(2) && r.IsInt(3) &&
                        (r.IsInt(4) || r.IsNull(4)) && r.IsInt(5) && r.IsText(6);
        if (!readable) return std::nullopt;
        // Only a stored 1 means available; 0 and any other integer read as not available.
        return MasterItem{
            r.Text(0), r.Text(1), {r.Int(2), r.Int(3), r.OptInt(4), r.Int(5) == 1}, r.Text(6)};
      },
      [](MasterCategory& c) -> std::vector<MasterItem>& { return c.items; });
}

// Without an id it inserts and returns the new id; with one it renames and returns the same id.
// The name is trimmed first, so one made of blanks alone is refused like an empty one.
Result<std::string> UpsertCategory(sql::Db& db, const std::optional<std::string>& id,
                                   std::string_view name) {
  std::string trimmed = Trim(name);
  if (trimmed.empty()) return Fail("Der Kategoriename darf nicht leer sein.");
  if (!id) {
    std::string new_id = NewUuid();
    int64_t sort = NextSort(db, "SELECT COALESCE(MAX(sort), 0) + 1 FROM categories");
    auto r = Write(db,
                   "INSERT INTO categories (id, name, sort, updated_at, dirty, made_here) "
                   "VALUES (?1, ?2, ?3, ?4, 1, 1)",
                   new_id, trimmed, sort, UtcNow());
    if (!r) return Fail("Kategorie nicht anlegbar: " + r.error());
    return new_id;
  }
  auto r = Write(db, "UPDATE categories SET name = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3",
                 trimmed, UtcNow(), *id);
  if (!r) return Fail(r.error());
  // SQLite counts the rows that the WHERE clause matches, even when the new name equals the old
  // one. Zero therefore means that no category has this id, not that nothing was different.
  if (*r == 0) return Fail("Kategorie nicht gefunden.");
  return *id;
}

// Only an empty category can go. The check and the DELETE run in one callback, and each refusal
// returns before the DELETE is reached.
Status RemoveCategory(sql::Db& db, const std::string& id) {
  return tombstones::Delete(db, "category", id, [&]() -> Status {
    // Counted inside the delete's transaction, so no item lands in it meanwhile.
    auto n = QueryInt(db, "SELECT COUNT(*) FROM items WHERE category_id = ?1", id);
    // A failed count has to stop the removal: taken as 0, it would let a category go that may
    // still hold items.
    if (!n) return Fail(n.error());
    if (*n > 0)
      return Fail("Diese Kategorie enthält noch " + std::to_string(*n) +
                  " Artikel. Bitte zuerst die Artikel löschen oder verschieben.");
    return sql::Run(db, "DELETE FROM categories WHERE id = ?1", id);
  });
}

Status ReorderCategory(sql::Db& db, const std::string& id, bool up) {
  auto ids = ReadIds(db, "SELECT id FROM categories ORDER BY sort, name");
  if (!ids) return Fail(ids.error());
  return SwapSort(db, SortTable::kCategories, std::move(*ids), id, up);
}

// Returns the message for the first rate out of range, or nothing when both are fine. 0 and 100
// are themselves allowed. The CSV import calls it too, so a changed limit applies to both ways in.
std::optional<std::string> CheckTaxRates(const SaleTerms& terms) {
  if (terms.tax_rate < 0 || terms.tax_rate > 100)
    return "Steuersatz muss zwischen 0 und 100 liegen.";
  const auto& takeaway = terms.takeaway_tax_rate;
  // A missing takeaway rate passes; only a rate that is set has to lie in the range.
  if (takeaway && (*takeaway < 0 || *takeaway > 100))
    return "Steuersatz außer Haus muss zwischen 0 und 100 liegen.";
  return std::nullopt;
}

// All checks come before the first write, so a refused item leaves the database as it was. As with
// categories, the presence of an id decides between insert and update.
Result<std::string> UpsertItem(sql::Db& db, const ItemInput& item) {
  // Any station other than exactly "bar" is stored as "kueche", including an empty or misspelt
  // one; it is not reported as an error.
  std::string station = item.station == "bar" ? "bar" : "kueche";
  std::string name = Trim(item.name);
  if (name.empty()) return Fail("Der Artikelname darf nicht leer sein.");
  const SaleTerms& t = item.terms;
  if (t.price_cents < 0) return Fail("Der Preis darf nicht negativ sein.");
  if (Status s = CheckAmount(t.price_cents); !s) return Fail(s.error());
  if (auto bad = CheckTaxRates(t)) return Fail(*bad);
  // Applies to updates as well, because an update may move the item to another category.
  if (!Exists(db, "SELECT COUNT(*) FROM categories WHERE id = ?1", item.category_id))
    return Fail("Kategorie nicht gefunden.");

  if (!item.id) {
    std::string new_id = NewUuid();
    // Numbered within its category: the first item of an empty category gets 1, whatever numbers
    // other categories use.
    int64_t sort =
        NextSort(db, "SELECT COALESCE(MAX(sort), 0) + 1 FROM items WHERE category_id = ?1",
                 item.category_id);
    auto r = Write(db,
                   "INSERT INTO items (id, category_id, name, price_cents, tax_rate, "
                   "takeaway_tax_rate, available, sort, updated_at, dirty, station, made_here) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10, 1)",
                   new_id, item.category_id, name, t.price_cents, t.tax_rate, t.takeaway_tax_rate,
                   t.available, sort, UtcNow(), station);
    if (!r) return Fail("Artikel nicht anlegbar: " + r.error());
    return new_id;
  }

  // Has to be read before the UPDATE, which overwrites the price that the audit line needs.
  auto old_price = QueryInt(db, "SELECT price_cents FROM items WHERE id = ?1", *item.id);
  // The sort number is not part of the update, so an item moved to another category keeps its old
  // number there, and the name decides its place among equal numbers.
  auto r = Write(db,
                 "UPDATE items SET category_id = ?1, name = ?2, price_cents = ?3, tax_rate = ?4, "
                 "takeaway_tax_rate = ?5, available = ?6, station = ?7, updated_at = ?8, dirty = 1 "
                 "WHERE id = ?9",
                 item.category_id, name, t.price_cents, t.tax_rate, t.takeaway_tax_rate,
                 t.available, station, UtcNow(), *item.id);
  if (!r) return Fail(r.error());
  if (*r == 0) return Fail("Artikel nicht gefunden.");
  // Logged only after the write went through and only for a real change, say 250 to 300 cents. If
  // the old price could not be read, the item is still saved, but without an audit line.
  if (old_price && *old_price != t.price_cents)
    audit::LogAudit(db, "preisänderung",
                    name + ": " + FormatCentsPoint(*old_price) + " € → " +
                        FormatCentsPoint(t.price_cents) + " €");
  return *item.id;
}

Status RemoveItem(sql::Db& db, const std::string& id) {
  using tombstones::AuditLine;
  return tombstones::Delete(db, "item", id, [&]() -> Result<std::optional<AuditLine>> {
    // The name is fetched first because the audit line needs it and the row is gone after the last
    // step.
    auto name = sql::QueryOptText(db, "SELECT name FROM items WHERE id = ?1", id);
    if (!name) return Fail(name.error());
    // The order matters: options are found through the groups of the item, so with the groups
    // deleted first the subquery would be empty and the options would stay behind. Each step takes
    // the item id as ?1.
    const char* const kSteps[] = {
        "DELETE FROM options WHERE group_id IN (SELECT id FROM option_groups WHERE item_id = ?1)",
        "DELETE FROM option_groups WHERE item_id = ?1",
        "DELETE FROM items WHERE id = ?1",
    };
    for (const char* step : kSteps)
      if (Status s = sql::Run(db, step, id); !s) return Fail(s.error());
    // With no name found, the deletion still counts as done; there is just no audit line to hand
    // back.
    if (!*name) return std::optional<AuditLine>();
    return std::optional<AuditLine>(AuditLine{"artikel_gelöscht", **name});
  });
}

Status ReorderItem(sql::Db& db, const std::string& id, bool up) {
  auto st = Query(db, "SELECT category_id FROM items WHERE id = ?1", id);
  if (!st) return Fail("Artikel nicht gefunden.");
  auto row = st->Step();
  // A failed read, an unknown id and an item without a category all end here, since without a
  // category there is no list to move within.
  if (!row || !*row || st->IsNull(0)) return Fail("Artikel nicht gefunden.");
  std::string category = st->Text(0);
  auto ids =
      ReadIds(db, "SELECT id FROM items WHERE category_id = ?1 ORDER BY sort, name", category);
  if (!ids) return Fail(ids.error());
  return SwapSort(db, SortTable::kItems, std::move(*ids), id, up);
}

// Moves `id` one place within `ids`, which must hold the list in its present order, then writes
// the whole order back. An id that is not in the list is an error.
Status SwapSort(sql::Db& db, SortTable table, std::vector<std::string> ids, const std::string& id,
                bool up) {
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return Fail("Eintrag nicht gefunden.");
  size_t pos = static_cast<size_t>(it - ids.begin());
  // The first entry cannot go up nor the last one down. That counts as success and writes nothing;
  // it also keeps the neighbour's index below within the list.
  if (up ? pos == 0 : pos + 1 == ids.size()) return Ok();
  std::swap(ids[pos], ids[up ? pos - 1 : pos + 1]);

  // Only our two fixed table names ever reach the statement text.
  std::string update =
      table == SortTable::kCategories
          ? "UPDATE categories SET sort = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3"
          : "UPDATE items SET sort = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3";
  // One transaction for all rows: a failure midway returns before Commit, so a half-renumbered
  // list is never committed.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto st = sql::Query(db, update);
  if (!st) return Fail(st.error());
  // Every entry is renumbered from 1, not just the two that changed places. Moving c up in a, b, c
  // gives a=1, c=2, b=3. Exchanging two stored numbers would do nothing where both are equal; this
  // also closes gaps. In return, each row of the list becomes dirty with a new time.
  for (size_t i = 0; i < ids.size(); ++i) {
    st->Reset();
    st->Bind(1, static_cast<int64_t>(i + 1)).Bind(2, UtcNow()).Bind(3, ids[i]);
    if (Status s = st->Run(); !s) return s;
  }
  return tx->Commit();
}

// Passes a read error on to the caller, whereas CountMasterData turns it into 0.
Result<int64_t> CountLocalItems(sql::Db& db) {
  return sql::QueryInt(db, "SELECT COUNT(*) FROM items");
}

MasterCounts CountMasterData(sql::Db& db) {
  // Each count stands alone: a table that cannot be read shows as 0 and the other three are still
  // reported.
  auto count = [&](const char* query) { return sql::QueryInt(db, query).value_or(0); };
  return {count("SELECT COUNT(*) FROM categories"), count("SELECT COUNT(*) FROM items"),
          count("SELECT COUNT(*) FROM customers"), count("SELECT COUNT(*) FROM staff")};
}

Json ToJson(const MasterItem& i) {
  // The sale terms are a nested struct in C++ but lie flat beside id and name in the JSON.
  return Json{{"id", i.id},
              {"name", i.name},
              {"price_cents", i.terms.price_cents},
              {"tax_rate", i.terms.tax_rate},
              {"takeaway_tax_rate", i.terms.takeaway_tax_rate},
              {"available", i.terms.available},
              {"station", i.station}};
}

Json ToJson(const MasterCategory& c) {
  return Json{{"id", c.id}, {"name", c.name}, {"items", JsonList(c.items)}};
}

// ---- The menu of the register screen ----

Json ToJson(const MenuItem& i) {
  return Json{{"id", i.id},
              {"name", i.name},
              {"price_cents", i.price_cents},
              {"tax_rate", i.tax_rate},
              {"available", i.available},
              {"has_options", i.has_options}};
}

Json ToJson(const MenuCategory& c) {
  return Json{{"id", c.id}, {"name", c.name}, {"items", JsonList(c.items)}};
}

// Reads the categories first, then the items of each through one reused statement. Any failed read
// fails the whole menu, while single unreadable rows are skipped. Items that are not available
// stay in, with their flag.
Result<std::vector<MenuCategory>> LoadMenu(sql::Db& db) {
  auto cats = sql::Query(db, "SELECT id, name FROM categories ORDER BY sort, name");
  if (!cats) return Fail(cats.error());
  auto out = sql::ReadableRows(*cats, [](const sql::Stmt& r) -> std::optional<MenuCategory> {
    if (!r.IsText(0) || !r.IsText(1)) return std::nullopt;
    return MenuCategory{r.Text(0), r.Text(1), {}};
  });
  if (!out) return Fail(out.error());
  // EXISTS yields 0 or 1, so its column needs no type check below. A group counts even when it has
  // no options yet.
  auto items = sql::Query(db,
                          "SELECT i.id, i.name, i.price_cents, i.tax_rate, i.available, "
                          "EXISTS (SELECT 1 FROM option_groups AS g WHERE g.item_id = i.id) "
                          "FROM items AS i WHERE i.category_id = ?1 ORDER BY i.sort, i.name");
  if (!items) return Fail(items.error());
  for (auto& cat : *out) {
    items->Reset();
    items->Bind(1, cat.id);
    auto read = sql::ReadableRows(*items, [](const sql::Stmt& r) -> std::optional<MenuItem> {
      // A price, rate or flag stored as a real number cannot be booked: left out, as the
      // master data leaves it out.
      if (!r.IsText(0) || !r.IsText(1) || !r.IsInt(2) || !r.IsInt(3) || !r.IsInt(4))
        return std::nullopt;
      return MenuItem{r.Text(0), r.Text(1), r.Int(2), r.Int(3), r.Int(4) == 1, r.Int(5) == 1};
    });
    if (!read) return Fail(read.error());
    cat.items = std::move(*read);
  }
  return out;
}

// ---- Option groups and options ----

Result<std::vector<OptionGroup>> LoadItemOptions(sql::Db& db, const std::string& item_id) {
  // The item itself is not looked up: an unknown id gives an empty list, not an error.
  return ReadNested<OptionGroup, ItemOption>(
      db,
      Query(db,
            "SELECT id, name, kind, required FROM option_groups WHERE item_id = ?1 "
            "ORDER BY sort, name",
            item_id),
      "SELECT id, name, price_delta_cents FROM options WHERE group_id = ?1 ORDER BY sort, name",
      [](const sql::Stmt& r) -> std::optional<OptionGroup> {
        if (!r.IsText(0) || !r.IsText(1) || !r.IsText(2) || !r.IsInt(3)) return std::nullopt;
        return OptionGroup{r.Text(0), r.Text(1), r.Text(2), r.Int(3) == 1, {}};
      },
      [](const sql::Stmt& r) -> std::optional<ItemOption> {
        if (!r.IsText(0) || !r.IsText(1) || !r.IsInt(2)) return std::nullopt;
        return ItemOption{r.Text(0), r.Text(1), r.Int(2)};
      },
      [](OptionGroup& g) -> std::vector<ItemOption>& { return g.options; });
}

Result<std::string> UpsertOptionGroup(sql::Db& db, const std::optional<std::string>& id,
                                      const std::string& item_id, std::string_view name,
                                      std::string_view kind, bool required) {
  std::string trimmed = Trim(name);
  if (trimmed.empty()) return Fail("Der Gruppenname darf nicht leer sein.");
  // Any kind other than "multi" is stored as "single".
  bool multi = kind == "multi";
  std::string stored_kind = multi ? "multi" : "single";
  // Only a single-choice group can be required: "multi" with `required` set is stored as not
  // required.
  bool stored_required = !multi && required;
  // On an update, `item_id` serves for this check alone; the statement below does not move the
  // group to another item.
  if (!Exists(db, "SELECT COUNT(*) FROM items WHERE id = ?1", item_id))
    return Fail("Artikel nicht gefunden.");
  if (!id) {
    std::string new_id = NewUuid();
    int64_t sort = NextSort(
        db, "SELECT COALESCE(MAX(sort), 0) + 1 FROM option_groups WHERE item_id = ?1", item_id);
    auto r =
        Write(db,
              "INSERT INTO option_groups (id, item_id, name, kind, required, sort, updated_at, "
              "dirty) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)",
              new_id, item_id, trimmed, stored_kind, stored_required, sort, UtcNow());
    if (!r) return Fail("Gruppe nicht anlegbar: " + r.error());
    return new_id;
  }
  auto r = Write(db,
                 "UPDATE option_groups SET name = ?1, kind = ?2, required = ?3, updated_at = ?4, "
                 "dirty = 1 WHERE id = ?5",
                 trimmed, stored_kind, stored_required, UtcNow(), *id);
  if (!r) return Fail(r.error());
  if (*r == 0) return Fail("Optionsgruppe nicht gefunden.");
  return *id;
}

// The options go first, so if the second delete fails, an empty group remains and not options
// without a group. An unknown id deletes nothing and still returns Ok.
Status RemoveOptionGroup(sql::Db& db, const std::string& id) {
  if (auto r = Write(db, "DELETE FROM options WHERE group_id = ?1", id); !r) return Fail(r.error());
  if (auto r = Write(db, "DELETE FROM option_groups WHERE id = ?1", id); !r) return Fail(r.error());
  return Ok();
}

Result<std::string> UpsertOption(sql::Db& db, const std::optional<std::string>& id,
                                 const std::string& group_id, std::string_view name,
                                 int64_t price_delta_cents) {
  std::string trimmed = Trim(name);
  if (trimmed.empty()) return Fail("Der Optionsname darf nicht leer sein.");
  if (Status s = CheckAmount(price_delta_cents); !s) return Fail(s.error());
  if (!Exists(db, "SELECT COUNT(*) FROM option_groups WHERE id = ?1", group_id))
    return Fail("Optionsgruppe nicht gefunden.");
  if (!id) {
    std::string new_id = NewUuid();
    // Options are numbered within their own group, so each group starts at 1.
    int64_t sort = NextSort(
        db, "SELECT COALESCE(MAX(sort), 0) + 1 FROM options WHERE group_id = ?1", group_id);
    auto r = Write(db,
                   "INSERT INTO options (id, group_id, name, price_delta_cents, sort, updated_at, "
                   "dirty) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)",
                   new_id, group_id, trimmed, price_delta_cents, sort, UtcNow());
    if (!r) return Fail("Option nicht anlegbar: " + r.error());
    return new_id;
  }
  auto r = Write(db,
                 "UPDATE options SET name = ?1, price_delta_cents = ?2, updated_at = ?3, dirty = 1 "
                 "WHERE id = ?4",
                 trimmed, price_delta_cents, UtcNow(), *id);
  if (!r) return Fail(r.error());
  if (*r == 0) return Fail("Option nicht gefunden.");
  return *id;
}

// The number of deleted rows is not looked at, so removing an option that is already gone
// succeeds.
Status RemoveOption(sql::Db& db, const std::string& id) {
  if (auto r = Write(db, "DELETE FROM options WHERE id = ?1", id); !r) return Fail(r.error());
  return Ok();
}

Json ToJson(const ItemOption& o) {
  return Json{{"id", o.id}, {"name", o.name}, {"price_delta_cents", o.price_delta_cents}};
}

Json ToJson(const OptionGroup& g) {
  // The last key is the list-field writer's (serialize_options_field).
  return Json{{"id", g.id},
              {"name", g.name},
              {"kind", g.kind},
              {"required", g.required},
              {"options", JsonList(g.options)}};
}

}  // namespace wk::master
