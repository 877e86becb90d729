// Suppliers and the order proposal built from the low ingredients.
#include <cmath>
#include <limits>

#include "base/clock.h"
#include "base/json.h"
#include "base/money.h"
#include "base/text.h"
#include "inventory/inventory.h"
#include "platform/uuid.h"
#include "printing/receipt_layout.h"
#include "store/audit.h"
#include "store/settings.h"

namespace wk::inventory {
namespace {

// Maintains the supplier table and works out, from current stock, what to reorder. For a proposal,
// one query picks the low ingredients with their suppliers, ReadProposalRow turns a row into a
// line with target, pack count and cost, and BuildOrderProposal gathers consecutive rows of one
// supplier into a group with a running total. OrderProposalText runs that same calculation again
// and lays out a single group as text. No proposal is stored, so two calls can differ when stock,
// prices or suppliers changed in between.
constexpr char kSupplierNotFound[] = "Lieferant nicht gefunden.";

// Whole packs that fill the stock up to the target, at least one; a count beyond 64 bits
// stops at the limit.
int64_t PacksFor(double stock, double target, double pack_size) {
  // Written as a negated comparison so that not-a-number is caught too, before the division below.
  if (!(pack_size > 0)) return 1;
  double missing = target - stock;
  // A low ingredient can already be at its target: with stock 4, threshold 5 and target 3 nothing
  // is missing, yet one pack is proposed.
  if (!(missing > 0)) return 1;
  // Part packs round up: stock 3, target 10 and packs of 2.5 leave 7 missing, 2.8 packs, so 3.
  double packs = std::ceil(missing / pack_size);
  // The constant is 2^63, the first double beyond int64_t; converting it or anything larger would
  // be undefined, so the check comes before the cast.
  if (packs >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(1, static_cast<int64_t>(packs));
}

// A line together with its supplier's columns, which BuildOrderProposal needs for the group and
// not for the line. The four optionals are empty when the join found no supplier.
struct ProposalRow {
  ProposalLine line;
  std::optional<std::string> supplier_id;
  std::optional<std::string> supplier_name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
};

// The column numbers follow the SELECT list in BuildOrderProposal; change both together. A row
// with a column of an unexpected type gives no value instead of a half-filled line.
std::optional<ProposalRow> ReadProposalRow(const sql::Stmt& s) {
  if (!(s.IsText(0) && s.IsText(1) && s.IsText(2) && s.IsNumber(3) && s.IsInt(4) && s.IsNumber(5) &&
        s.IsNumber(6) && s.IsOptNumber(7) && s.IsOptText(8) && s.IsOptText(9) && s.IsOptText(10) &&
        s.IsOptText(11)))
    return std::nullopt;
  ProposalRow r;
  ProposalLine& l = r.line;
  l.ingredient_id = s.Text(0);
  l.name = s.Text(1);
  l.unit = s.Text(2);
  l.pack_size = s.Real(3);
  int64_t pack_price = s.Int(4);
  l.stock = s.Real(5);
  std::optional<double> reorder_target = s.OptReal(7);
  // A missing, zero or negative reorder target falls back to twice the low-stock threshold. With
  // threshold 5, stock 4 and packs of 4, the target is 10, 6 are missing and 2 packs result.
  l.target_is_default = !(reorder_target && *reorder_target > 0);
  l.target = l.target_is_default ? 2 * s.Real(6) : *reorder_target;
  l.packs = PacksFor(l.stock, l.target, l.pack_size);
  // The pack count can sit at the 64-bit limit, so a plain multiplication by the price could
  // overflow.
  l.cost_cents = SaturatingMulCents(l.packs, pack_price);
  r.supplier_id = s.OptText(8);
  r.supplier_name = s.OptText(9);
  r.phone = s.OptText(10);
  r.email = s.OptText(11);
  return r;
}

}  // namespace

// ---- suppliers ----

Result<std::vector<Supplier>> LoadSuppliers(sql::Db& db) {
  // Counting in a subquery keeps suppliers that no ingredient names in the list, with a count of
  // 0. The id settles the order of equal names.
  auto stmt = sql::Query(db,
                         "SELECT s.id, s.name, s.phone, s.email, s.note, "
                         "(SELECT COUNT(*) FROM ingredients i WHERE i.supplier_id = s.id) "
                         "FROM suppliers s ORDER BY s.name COLLATE NOCASE, s.id");
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<Supplier> {
    if (!(s.IsText(0) && s.IsText(1) && s.IsOptText(2) && s.IsOptText(3) && s.IsOptText(4) &&
          s.IsInt(5)))
      return std::nullopt;
    return Supplier{s.Text(0), s.Text(1), s.OptText(2), s.OptText(3), s.OptText(4), s.Int(5)};
  });
}

// An update overwrites name, phone, email and note together, so the caller must pass the values it
// wants to keep as well. An id that is present but unknown is an error and does not create a
// supplier.
Result<std::string> UpsertSupplier(sql::Db& db, const std::optional<std::string>& id,
                                   std::string_view name, std::string_view phone,
                                   std::string_view email, std::string_view note) {
  std::string clean_name = Trim(name);
  if (clean_name.empty()) return Fail("Der Lieferantenname darf nicht leer sein.");
  auto clean_phone = TrimOrNone(phone);
  auto clean_email = TrimOrNone(email);
  auto clean_note = TrimOrNone(note);
  std::string now = UtcNow();
  if (!id) {
    std::string new_id = NewUuid();
    Status s = sql::Run(db,
                        "INSERT INTO suppliers (id, name, phone, email, note, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                        new_id, clean_name, clean_phone, clean_email, clean_note, now);
    if (!s) return Fail("Lieferant nicht anlegbar: " + s.error());
    return new_id;
  }
  auto changed = sql::Write(db,
                            "UPDATE suppliers SET name = ?1, phone = ?2, email = ?3, note = ?4, "
                            "updated_at = ?5 WHERE id = ?6",
                            clean_name, clean_phone, clean_email, clean_note, now, *id);
  if (!changed) return Fail(changed.error());
  // SQLite counts matched rows even when the new values equal the old ones, so 0 means that no
  // supplier has this id.
  if (*changed == 0) return Fail(kSupplierNotFound);
  return *id;
}

Status RemoveSupplier(sql::Db& db, std::string_view id) {
  // Detaching and deleting together: a failed delete leaves every ingredient attached.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  // Read before the delete because the audit entry below still needs the name. A failed read and
  // an unknown id give the same message.
  auto name = sql::QueryOptText(db, "SELECT name FROM suppliers WHERE id = ?1", id);
  if (!name || !*name) return Fail(kSupplierNotFound);

  auto detached = sql::Write(db,
                             "UPDATE ingredients SET supplier_id = NULL, updated_at = ?1, dirty = "
                             "1 WHERE supplier_id = ?2",
                             UtcNow(), id);
  if (!detached) return Fail(detached.error());
  if (Status s = sql::Run(db, "DELETE FROM suppliers WHERE id = ?1", id); !s) return s;
  if (Status s = tx->Commit(); !s) return s;

  // Logged only after the commit, so a removal that failed leaves no entry, and only if at least
  // one ingredient lost its supplier.
  if (*detached > 0)
    audit::LogAudit(
        db, "lieferant_geloescht",
        **name + ": " + std::to_string(*detached) + " Zutat(en) verloren die Zuordnung");
  return Ok();
}

// ---- order proposal ----

Result<std::vector<SupplierProposal>> BuildOrderProposal(sql::Db& db) {
  // The WHERE clause states the low-stock rule in SQL; keep it in step with IsLow. The left join
  // retains ingredients without a supplier, and the IS NULL term, 1 for them and 0 otherwise,
  // sorts them last.
  auto stmt = sql::Query(
      db,
      "SELECT i.id, i.name, i.unit, i.pack_size, i.pack_price_cents, i.stock, i.low_stock, "
      "i.reorder_target, s.id, s.name, s.phone, s.email FROM ingredients i "
      "LEFT JOIN suppliers s ON s.id = i.supplier_id WHERE i.stock IS NOT NULL AND "
      "i.low_stock IS NOT NULL AND i.stock <= i.low_stock "
      "ORDER BY (s.name IS NULL), s.name COLLATE NOCASE, i.name COLLATE NOCASE, i.id");
  if (!stmt) return Fail(stmt.error());
  auto rows = sql::ReadableRows(*stmt, ReadProposalRow);
  if (!rows) return Fail(rows.error());
  std::vector<SupplierProposal> groups;
  for (auto& row : *rows) {
    // A new group whenever the supplier changes from the previous row.
    if (groups.empty() || groups.back().supplier_id != row.supplier_id)
      groups.push_back({row.supplier_id,
                        row.supplier_name.value_or("Ohne Lieferant"),
                        row.phone,
                        row.email,
                        {},
                        0});
    // Taken after the possible push_back, which may move the groups and would leave an earlier
    // reference dangling.
    SupplierProposal& g = groups.back();
    g.total_cents = SaturatingAddCents(g.total_cents, row.line.cost_cents);
    g.lines.push_back(std::move(row.line));
  }
  return groups;
}

Result<std::string> OrderProposalText(sql::Db& db, const std::optional<std::string>& supplier_id,
                                      std::string_view local_now) {
  auto groups = BuildOrderProposal(db);
  if (!groups) return Fail(groups.error());
  const SupplierProposal* g = nullptr;
  for (const auto& candidate : *groups) {
    // Two empty optionals compare equal, so a call without a supplier id finds the group without
    // supplier.
    if (candidate.supplier_id == supplier_id) {
      g = &candidate;
      break;
    }
  }
  // Reached for an unknown supplier as well as for one whose ingredients are all above their
  // thresholds.
  if (!g) return Fail("Für diesen Lieferanten ist nichts zu bestellen.");

  receipt::PrintedText out(db::ReceiptWidthMm(db));
  out.DatedHead("BESTELLVORSCHLAG", db::ReadText(db, meta::kVenueName), local_now);
  out.Pair("Lieferant:", g->supplier_name);
  if (g->phone) out.Pair("Telefon:", *g->phone);
  if (g->email) out.Pair("E-Mail:", *g->email);
  out.Rule();
  for (const auto& l : g->lines) {
    // Reads like "3x 2,5 kg Mehl" with the line's cost opposite. Quantities are rounded for print
    // only; the pack count came from the exact values.
    out.Pair(
        std::to_string(l.packs) + "x " + FormatQuantity(l.pack_size) + " " + l.unit + " " + l.name,
        FormatCents(l.cost_cents));
    out.Line("   Bestand " + FormatQuantity(l.stock) + " " + l.unit + " -> Ziel " +
             FormatQuantity(l.target) + " " + l.unit +
             (l.target_is_default ? " (Faustregel)" : ""));
  }
  out.Rule();
  out.Pair("Geschaetzter EK gesamt:", FormatCents(g->total_cents));
  out.Line("");
  out.Line("Vorschlag auf Basis von Warnschwelle");
  out.Line("und Zielbestand - bitte pruefen.");
  out.Line("Kein Auftrag, keine Bestellung.");
  return out.Take();
}

// ---- JSON ----

Json ToJson(const Supplier& s) {
  return {{"id", s.id},       {"name", s.name}, {"phone", s.phone},
          {"email", s.email}, {"note", s.note}, {"ingredient_count", s.ingredient_count}};
}

// The flag target_is_default lets the receiver tell a fallback target from one set on the
// ingredient.
Json ToJson(const ProposalLine& l) {
  return {{"ingredient_id", l.ingredient_id},
          {"name", l.name},
          {"unit", l.unit},
          {"stock", l.stock},
          {"target", l.target},
          {"target_is_default", l.target_is_default},
          {"packs", l.packs},
          {"pack_size", l.pack_size},
          {"cost_cents", l.cost_cents}};
}

// In the group without supplier, supplier_id holds no value while supplier_name carries the fixed
// text from BuildOrderProposal, so test the id, not the name.
Json ToJson(const SupplierProposal& p) {
  return {{"supplier_id", p.supplier_id},
          {"supplier_name", p.supplier_name},
          {"phone", p.phone},
          {"email", p.email},
          {"lines", JsonList(p.lines)},
          {"total_cents", p.total_cents}};
}

}  // namespace wk::inventory
