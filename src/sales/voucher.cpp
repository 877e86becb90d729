/*
 * Keeps vouchers as a current balance in `vouchers` and a ledger of signed movements in
 * `voucher_tx`. A sale takes IssueVoucher, then RecordVoucherSale; redeeming lowers the balance
 * and writes a negative row; a cancellation reads the order's rows back and books their opposites
 * under the counter order. Only VoidVoucher opens its own transaction: the other writers can fail
 * between two statements and rely on the caller to roll back.
 */
#include "sales/voucher.h"

#include "base/clock.h"
#include "base/json.h"
#include "base/money.h"
#include "platform/uuid.h"
#include "store/audit.h"
#include "store/settings.h"

namespace wk::voucher {
namespace {

constexpr char kNotFoundTyped[] = "Gutschein nicht gefunden — bitte den Code prüfen.";
constexpr char kNotFound[] = "Gutschein nicht gefunden.";
constexpr int64_t kMinCents = 100;
constexpr int64_t kMaxCents = 500000;
constexpr int kCodeCandidates = 32;

struct VoucherRow {  // a `vouchers` row with the time of its block
  Voucher v;
  std::optional<std::string> voided_at;
};

// FromRow reads these columns by position, so their order must match its indexes 0 to 5.
constexpr char kVoucherColumns[] =
    "SELECT id, code, initial_cents, balance_cents, created_at, voided_at FROM vouchers ";

std::optional<VoucherRow> FromRow(const sql::Stmt& s) {
  if (!(s.IsText(0) && s.IsText(1) && s.IsInt(2) && s.IsInt(3) && s.IsText(4) && s.IsOptText(5)))
    return std::nullopt;
  VoucherRow r;
  r.v = {s.Text(0), s.Text(1), s.Int(2), s.Int(3), s.Text(4), !s.IsNull(5)};
  r.voided_at = s.OptText(5);
  return r;
}

// One voucher by a query on its id or code; none when there is no such voucher.
Result<std::optional<VoucherRow>> ReadOne(sql::Db& db, const std::string& where,
                                          std::string_view key) {
  // `where` becomes part of the SQL, so it must be fixed text; only the key is bound. An absent
  // row is an empty result, while a failed query or an unreadable row is an error.
  auto stmt = sql::Query(db, kVoucherColumns + where, key);
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  if (!*row) return std::optional<VoucherRow>();
  auto r = FromRow(*stmt);
  if (!r) return Fail("Gutschein nicht lesbar.");
  return r;
}

Result<std::optional<VoucherRow>> ReadById(sql::Db& db, std::string_view id) {
  return ReadOne(db, "WHERE id = ?1", id);
}

// Matches the stored code upper-cased and without hyphens; no index covers this.
// Missing and unreadable are the same here: the typed code finds nothing.
std::optional<VoucherRow> FindByTypedCode(sql::Db& db, std::string_view typed) {
  // The GS prefix takes part in the match: "gs acde fhjk" becomes GSACDEFHJK and finds
  // GS-ACDE-FHJK, but "acdefhjk" alone does not.
  std::string code = NormalizeVoucherCode(typed);
  if (code.empty()) return std::nullopt;
  auto r = ReadOne(db, "WHERE upper(replace(code, '-', '')) = ?1 ORDER BY rowid LIMIT 1", code);
  return r ? *r : std::nullopt;
}

// A voucher that a cancellation must find; a read failure carries the database's text.
Result<VoucherRow> ReadForReversal(sql::Db& db, std::string_view id) {
  auto row = ReadById(db, id);
  if (!row) return Fail(row.error());
  if (!*row) return Fail(kNotFound);
  return **row;
}

// The sign of `delta_cents` follows the kind: "sale" and "storno" add, "redeem" and "void" take
// away. `balance_after` is the balance once the movement is applied and must equal what the caller
// stores in `vouchers`.
Status AddVoucherTx(sql::Db& db, std::string_view voucher_id, std::string_view kind,
                    int64_t delta_cents, int64_t balance_after, std::string_view order_uuid,
                    const std::optional<std::string>& staff) {
  return sql::Run(db,
                  "INSERT INTO voucher_tx (voucher_id, kind, delta_cents, balance_after, "
                  "order_uuid, at, staff) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                  voucher_id, kind, delta_cents, balance_after, order_uuid, UtcNow(), staff);
}

// Writes an absolute balance, not a difference, so the old one must be read in the same
// transaction; a change made in between would be overwritten.
Status StoreBalance(sql::Db& db, std::string_view id, int64_t balance_cents) {
  return sql::Run(
      db, "UPDATE vouchers SET balance_cents = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3",
      balance_cents, UtcNow(), id);
}

// The first eight bytes of a new random UUID.
std::array<uint8_t, 8> UuidBytes() {
  std::string uuid = NewUuid();
  std::array<uint8_t, 8> out{};
  size_t n = 0;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  // A hyphen advances one character and a digit pair two, so the groups of 8, 4 and 4 digits fill
  // the eight bytes.
  for (size_t i = 0; i + 1 < uuid.size() && n < out.size();) {
    if (uuid[i] == '-') {
      ++i;
      continue;
    }
    out[n++] = static_cast<uint8_t>(nibble(uuid[i]) << 4 | nibble(uuid[i + 1]));
    i += 2;
  }
  return out;
}

// A code that no voucher has yet. The unique constraint stays the final guard against
// another connection taking the same code a moment later.
Result<std::string> FreeCode(sql::Db& db) {
  auto count = sql::Query(db, "SELECT COUNT(*) FROM vouchers WHERE code = ?1");
  for (int i = 0; i < kCodeCandidates; ++i) {
    std::string chars = MakeVoucherCode(UuidBytes());
    std::string code = "GS-" + chars.substr(0, 4) + "-" + chars.substr(4, 4);
    // A failed lookup does not stop the sale, here or in the step below: the code goes out
    // unchecked and the insert in IssueVoucher decides.
    if (!count) return code;
    count->Reset();
    count->Bind(1, code);
    auto row = count->Step();
    if (!row || !*row || count->Int(0) == 0) return code;
  }
  return Fail("Kein freier Gutschein-Code gefunden — bitte erneut versuchen.");
}

// Every `voucher_tx` row of one kind under an order: voucher id and delta.
Result<std::vector<std::pair<std::string, int64_t>>> ReadOrderTx(sql::Db& db,
                                                                 std::string_view order_uuid,
                                                                 std::string_view kind) {
  auto stmt = sql::Query(db,
                         "SELECT voucher_id, delta_cents FROM voucher_tx WHERE order_uuid = ?1 "
                         "AND kind = ?2 ORDER BY id",
                         order_uuid, kind);
  if (!stmt) return Fail(stmt.error());
  return sql::AllRows(*stmt,
                      "Storno nicht möglich: eine Gutscheinbuchung des Bons ist nicht lesbar.",
                      [](const sql::Stmt& s) -> std::optional<std::pair<std::string, int64_t>> {
                        if (!s.IsText(0) || !s.IsInt(1)) return std::nullopt;
                        return std::make_pair(s.Text(0), s.Int(1));
                      });
}

}  // namespace

std::string MakeVoucherCode(const std::array<uint8_t, 8>& bytes) {
  std::string out;
  // Byte 0x3f, for example, is 63, and 63 modulo 24 is 15, which picks 'V'.
  for (uint8_t b : bytes) out.push_back(kCodeAlphabet[b % kCodeAlphabet.size()]);
  return out;
}

std::string NormalizeVoucherCode(std::string_view typed) {
  std::string out;
  // Spaces, hyphens and the bytes of non-ASCII letters are dropped, so input made of nothing else
  // comes back empty; CheckVoucher and FindByTypedCode both test for that.
  for (char c : typed) {
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    }
  }
  return out;
}

Status CheckSaleAmount(int64_t amount_cents) {
  if (amount_cents < kMinCents) return Fail("Mindestbetrag für einen Gutschein: 1,00 €.");
  if (amount_cents > kMaxCents) return Fail("Höchstbetrag für einen Gutschein: 5.000,00 €.");
  return Ok();
}

// Takes the amount as given, so CheckSaleAmount has to come first. The ledger row is left to
// RecordVoucherSale, which must get the same amount.
Result<IssuedVoucher> IssueVoucher(sql::Db& db, int64_t amount_cents) {
  auto code = FreeCode(db);
  if (!code) return Fail(code.error());
  std::string id = NewUuid();
  std::string now = UtcNow();
  // ?3 fills both the initial and the current balance. If the code was taken after FreeCode
  // looked, the unique constraint makes this insert fail.
  Status inserted = sql::Run(
      db,
      "INSERT INTO vouchers (id, code, initial_cents, balance_cents, created_at, voided_at, "
      "updated_at, dirty) VALUES (?1, ?2, ?3, ?3, ?4, NULL, ?4, 1)",
      id, *code, amount_cents, now);
  if (!inserted) return Fail("Gutschein nicht anlegbar: " + inserted.error());
  return IssuedVoucher{id, *code};
}

Status RecordVoucherSale(sql::Db& db, const IssuedVoucher& v, int64_t amount_cents,
                         std::string_view order_uuid) {
  return AddVoucherTx(db, v.id, "sale", amount_cents, amount_cents, order_uuid,
                      db::MetaGet(db, meta::kCurrentStaff));
}

Result<Voucher> CheckVoucher(sql::Db& db, std::string_view code) {
  if (NormalizeVoucherCode(code).empty()) return Fail("Bitte einen Gutschein-Code eingeben.");
  auto row = FindByTypedCode(db, code);
  if (!row) return Fail(kNotFoundTyped);
  return row->v;
}

Result<std::vector<Voucher>> ListVouchers(sql::Db& db) {
  auto stmt = sql::Query(
      db, std::string(kVoucherColumns) + "ORDER BY created_at DESC, rowid DESC LIMIT 500");
  if (!stmt) return Fail(stmt.error());
  // The list leaves out vouchers it cannot read.
  return sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<Voucher> {
    auto r = FromRow(s);
    if (!r) return std::nullopt;
    return r->v;
  });
}

Status VoidVoucher(sql::Db& db, std::string_view id) {
  // The write lock is taken before the read, so no other connection can block or redeem the
  // voucher between the check and the update.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto read = ReadById(db, id);
  if (!read || !*read) return Fail(kNotFound);
  const VoucherRow& row = **read;
  if (row.voided_at) return Fail("Dieser Gutschein ist bereits gesperrt.");
  if (Status s = sql::Run(
          db, "UPDATE vouchers SET voided_at = ?1, updated_at = ?1, dirty = 1 WHERE id = ?2",
          UtcNow(), id);
      !s)
    return s;
  if (Status s = tx->Commit(); !s) return s;
  // Logged after the commit, so a block that failed leaves no audit entry.
  audit::LogAudit(db, "gutschein_gesperrt", "Gutschein " + row.v.code + " gesperrt");
  return Ok();
}

Status RedeemVoucher(sql::Db& db, std::string_view typed_code, int64_t amount_cents,
                     std::string_view order_uuid) {
  // Zero or less would pass the balance check below, and a negative amount would raise the
  // balance.
  if (amount_cents <= 0) return Fail("Der Gutschein-Betrag muss größer als 0 sein.");
  auto row = FindByTypedCode(db, typed_code);
  if (!row) return Fail(kNotFoundTyped);
  if (row->voided_at) return Fail("Dieser Gutschein wurde gesperrt oder entwertet.");
  int64_t balance = row->v.balance_cents;
  if (balance < amount_cents)
    return Fail("Das Guthaben reicht nicht — auf dem Gutschein sind noch " +
                FormatCentsPoint(balance) + " €.");
  // With 5000 on the voucher and 1250 to pay, 3750 is stored and the ledger gets -1250 with 3750
  // as the balance after. Paying the exact balance leaves 0.
  balance -= amount_cents;
  if (Status s = StoreBalance(db, row->v.id, balance); !s) return s;
  return AddVoucherTx(db, row->v.id, "redeem", -amount_cents, balance, order_uuid,
                      db::MetaGet(db, meta::kCurrentStaff));
}

// Run it once per cancelled order: the original rows stay unchanged, so a second run would refund
// them again. The caller must roll back on failure, since earlier vouchers may already be updated.
Status ReverseOrderVouchers(sql::Db& db, std::string_view cancelled_uuid,
                            std::string_view counter_uuid) {
  std::optional<std::string> staff = db::MetaGet(db, meta::kCurrentStaff);
  // Redemptions are given back before sales are voided. If the order paid with a voucher it also
  // sold, the refund restores the balance that the check on sold vouchers asks for.
  auto redeemed = ReadOrderTx(db, cancelled_uuid, "redeem");
  if (!redeemed) return Fail(redeemed.error());
  for (const auto& [voucher_id, delta] : *redeemed) {
    // Read afresh for each row, because an earlier row may have changed the same voucher's
    // balance.
    auto row = ReadForReversal(db, voucher_id);
    if (!row) return Fail(row.error());
    // Redemptions are stored as negative deltas: -1250 becomes a refund of 1250, and a balance of
    // 3750 rises to 5000. An overflow in either step ends the cancellation.
    auto refund = MulCents(delta, -1);
    auto balance = refund ? AddCents(row->v.balance_cents, *refund) : std::nullopt;
    if (!balance) return Fail(kAmountTooLarge);
    // A refund raises a blocked voucher's balance too; the block itself stays.
    if (Status s = StoreBalance(db, voucher_id, *balance); !s) return s;
    if (Status s = AddVoucherTx(db, voucher_id, "storno", *refund, *balance, counter_uuid, staff);
        !s)
      return s;
  }

  auto sold = ReadOrderTx(db, cancelled_uuid, "sale");
  if (!sold) return Fail(sold.error());
  for (const auto& sale : *sold) {
    const std::string& voucher_id = sale.first;
    auto row = ReadForReversal(db, voucher_id);
    if (!row) return Fail(row.error());
    // Spent value cannot be refunded, whether or not the voucher was blocked since.
    if (row->v.balance_cents < row->v.initial_cents)
      return Fail("Gutschein " + row->v.code +
                  " wurde bereits teilweise eingelöst — der Verkauf kann nicht mehr storniert "
                  "werden. Erst die Einlösung(en) stornieren.");
    if (row->voided_at) continue;
    if (Status s = sql::Run(db,
                            "UPDATE vouchers SET balance_cents = 0, voided_at = ?1, "
                            "updated_at = ?1, dirty = 1 WHERE id = ?2",
                            UtcNow(), voucher_id);
        !s)
      return s;
    // For an unused voucher this row cancels its sale exactly: +5000 and -5000 add up to zero.
    if (Status s =
            AddVoucherTx(db, voucher_id, "void", -row->v.balance_cents, 0, counter_uuid, staff);
        !s)
      return s;
  }
  return Ok();
}

// A movement counts in the shift of the order it is booked under. A void belongs to the counter
// order, so cancelling in a later shift lowers that shift's sum, which can go negative, and leaves
// the earlier one alone. SUM over no rows is NULL, which COALESCE turns into 0.
Result<int64_t> VoucherSalesInShift(sql::Db& db, std::string_view shift_uuid) {
  auto stmt = sql::Query(db,
                         "SELECT COALESCE(SUM(t.delta_cents), 0) FROM voucher_tx AS t "
                         "JOIN orders AS o ON o.client_uuid = t.order_uuid "
                         "WHERE o.shift_uuid = ?1 AND t.kind IN ('sale', 'void')",
                         shift_uuid);
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  if (!*row || !stmt->IsInt(0)) return Fail("Gutscheinsumme nicht lesbar.");
  return stmt->Int(0);
}

Json ToJson(const Voucher& v) {
  return Json{{"id", v.id},
              {"code", v.code},
              {"initial_cents", v.initial_cents},
              {"balance_cents", v.balance_cents},
              {"created_at", v.created_at},
              {"voided", v.voided}};
}

}  // namespace wk::voucher
