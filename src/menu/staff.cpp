// Staff members with their salted PIN hash, and the PIN check of the login.
#include <openssl/evp.h>

#include "base/clock.h"
#include "base/json.h"
#include "base/text.h"
#include "menu/master.h"
#include "platform/uuid.h"
#include "store/settings.h"
#include "store/sql.h"
#include "store/tombstones.h"

namespace wk::master {

using sql::Query;
using sql::QueryInt;
using sql::Write;

namespace {

constexpr char kLastActiveRefusal[] =
    "Der letzte aktive Mitarbeiter kann bei aktiver PIN-Anmeldung nicht gelöscht oder "
    "deaktiviert werden.";

// Expects trimmed input. The PIN stays text, so leading zeros count: "0042" passes, while "123"
// and "12 34" are refused.
bool IsPinFormat(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 8) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

// Keeps empty parts and returns at least one: "s1$ab$cd" gives three parts, "s1$" gives "s1" and
// an empty one. The parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// With the PIN lock on, the register must keep one active member who can unlock it:
// refuses taking `id` out of the active members when it is the last one. Runs inside
// the caller's write transaction.
Status KeepOneActive(sql::Db& db, const std::string& id) {
  if (!db::ReadFlag(db, meta::kPinLock)) return Ok();
  // A member who is already inactive or does not exist gives 0 here and passes, since losing them
  // takes nobody away from the lock.
  auto target = QueryInt(db, "SELECT COUNT(*) FROM staff WHERE id = ?1 AND active = 1", id);
  if (!target) return Fail(target.error());
  if (*target == 0) return Ok();  // not active now: nothing changes for the lock
  // With A and B active, taking out A finds one other and is allowed; taking out B after that
  // finds none and is refused.
  auto others = QueryInt(db, "SELECT COUNT(*) FROM staff WHERE active = 1 AND id <> ?1", id);
  if (!others) return Fail(others.error());
  if (*others == 0) return Fail(kLastActiveRefusal);
  return Ok();
}

}  // namespace

std::string PinDigest(std::string_view salt, std::string_view pin) {
  // Stored hashes depend on this exact text. Changing the prefix, the separators or the order
  // would make every stored PIN fail in VerifyStaffPin.
  std::string text = "wenu:" + std::string(salt) + ":" + std::string(pin);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // High half of the byte first, so 0xA3 becomes "a3". The letters must stay lower-case because
    // VerifyStaffPin compares the digests as plain text.
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 0x0F]);
  }
  return out;
}

std::string HashPin(std::string_view pin) {
  // The salt is stored in the hash itself, so the check can repeat the digest. A UUID holds no
  // "$", which keeps the stored text at exactly three parts.
  std::string salt = NewUuid();
  return "s1$" + salt + "$" + PinDigest(salt, pin);
}

Result<std::vector<StaffMember>> LoadStaff(sql::Db& db) {
  auto st = Query(db, "SELECT id, name, role, active FROM staff ORDER BY name");
  if (!st) return Fail(st.error());
  // The staff list leaves out members it cannot read.
  return sql::ReadableRows(*st, [](const sql::Stmt& r) -> std::optional<StaffMember> {
    if (!(r.IsText(0) && r.IsText(1) && r.IsText(2) && r.IsInt(3))) return std::nullopt;
    return StaffMember{r.Text(0), r.Text(1), r.Text(2), r.Int(3) == 1};
  });
}

// Adds a member when no id is given, otherwise changes the existing one; both ways return the
// member's id. The name and PIN checks come first, so a refused input never reaches the database.
Result<std::string> UpsertStaff(sql::Db& db, const StaffInput& staff) {
  std::string name = Trim(staff.name);
  if (name.empty()) return Fail("Der Name darf nicht leer sein.");
  std::string pin = Trim(staff.pin);
  if (!pin.empty() && !IsPinFormat(pin)) return Fail("Die PIN muss aus 4 bis 8 Ziffern bestehen.");
  // Any role text other than "manager" is saved as "cashier", so an unknown value never grants the
  // manager role.
  std::string role = staff.role == "manager" ? "manager" : "cashier";

  // A new member can only raise the number of active ones, so this path needs neither the lock
  // check nor a transaction around its single insert.
  if (!staff.id) {
    if (pin.empty()) return Fail("Bitte eine PIN vergeben (4 bis 8 Ziffern).");
    std::string id = NewUuid();
    auto r = Write(db,
                   "INSERT INTO staff (id, name, pin_hash, role, active, updated_at, dirty, "
                   "made_here) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 1)",
                   id, name, HashPin(pin), role, staff.active, UtcNow());
    if (!r) return Fail("Mitarbeiter nicht anlegbar: " + r.error());
    return id;
  }

  // The lock check and the update form one write, so two saves cannot both pass it.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  // Only a save that leaves the member inactive can take away the last active one, so other saves
  // skip the check.
  if (!staff.active)
    if (Status s = KeepOneActive(db, *staff.id); !s) return Fail(s.error());
  // Two statements, so that an empty PIN leaves `pin_hash` untouched instead of replacing it with
  // the hash of an empty text.
  auto r = pin.empty()
               ? Write(db,
                       "UPDATE staff SET name = ?1, role = ?2, active = ?3, updated_at = ?4, "
                       "dirty = 1 WHERE id = ?5",
                       name, role, staff.active, UtcNow(), *staff.id)
               : Write(db,
                       "UPDATE staff SET name = ?1, role = ?2, active = ?3, pin_hash = ?4, "
                       "updated_at = ?5, dirty = 1 WHERE id = ?6",
                       name, role, staff.active, HashPin(pin), UtcNow(), *staff.id);
  if (!r) return Fail(r.error());
  // No changed row means that the id does not exist. This returns before the commit.
  if (*r == 0) return Fail("Mitarbeiter nicht gefunden.");
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  return *staff.id;
}

// The lock check, the tombstone step and the delete share one write transaction, so no other save
// can deactivate the remaining member between check and delete.
Status RemoveStaff(sql::Db& db, const std::string& id) {
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  if (Status s = KeepOneActive(db, id); !s) return s;
  // The row's delete is handed over as a callback and takes effect only with the commit below; a
  // failure on either side returns before it.
  Status removed = tombstones::Delete(db, "staff", id, [&]() -> Status {
    return sql::Run(db, "DELETE FROM staff WHERE id = ?1", id);
  });
  if (!removed) return removed;
  return tx->Commit();
}

Result<StaffMember> VerifyStaffPin(sql::Db& db, const std::string& staff_id, std::string_view pin) {
  auto st = Query(db, "SELECT name, role, active, pin_hash FROM staff WHERE id = ?1", staff_id);
  if (!st) return Fail("Mitarbeiter nicht gefunden.");
  auto row = st->Step();
  // A failed read, a missing row and a row with unexpected column types all give the same answer.
  if (!row || !*row || !st->IsText(0) || !st->IsText(1) || !st->IsText(3))
    return Fail("Mitarbeiter nicht gefunden.");
  // Checked before the PIN, so an inactive member is refused whatever PIN was typed.
  if (!st->IsInt(2) || st->Int(2) != 1) return Fail("Dieser Mitarbeiter ist inaktiv.");
  // Kept in a local variable because `parts` only points into it.
  std::string hash = st->Text(3);
  auto parts = SplitAt(hash, '$');
  if (parts.size() != 3 || parts[0] != "s1")
    return Fail("Für diesen Mitarbeiter ist keine lokale PIN gesetzt.");
  // Trimmed as UpsertStaff trims before hashing; otherwise a stray space would make a correct PIN
  // fail.
  if (PinDigest(parts[1], Trim(pin)) != parts[2]) return Fail("PIN falsch.");
  return StaffMember{staff_id, st->Text(0), st->Text(1), true};
}

// StoreSettings relies on this count before it turns the PIN lock on.
Result<int64_t> CountActiveStaff(sql::Db& db) {
  return QueryInt(db, "SELECT COUNT(*) FROM staff WHERE active = 1");
}

// StaffMember carries no PIN hash, so none can get into this output.
Json ToJson(const StaffMember& s) {
  return Json{{"id", s.id}, {"name", s.name}, {"role", s.role}, {"active", s.active}};
}

}  // namespace wk::master
