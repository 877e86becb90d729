/*
 * Reads and writes settings as text rows in `sync_meta`. The typed readers go through MetaGet,
 * which turns a failed MetaRead into no value, so a database error gives them the same fallback as
 * a missing key.
 */
#include "store/settings.h"

#include "base/text.h"

namespace wk::db {

std::optional<std::string> MetaGet(sql::Db& db, std::string_view key) {
  auto value = MetaRead(db, key);
  return value ? *value : std::nullopt;
}

Result<std::optional<std::string>> MetaRead(sql::Db& db, std::string_view key) {
  return sql::QueryOptText(db, "SELECT value FROM sync_meta WHERE key = ?1", key);
}

// The upsert relies on `key` being the primary key: a second write replaces the value and adds no
// row.
Status MetaSet(sql::Db& db, std::string_view key, std::string_view value) {
  Status s = sql::Run(db,
                      "INSERT INTO sync_meta (key, value) VALUES (?1, ?2) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                      key, value);
  if (!s) return Fail("meta_set fehlgeschlagen: " + s.error());
  return Ok();
}

Status MetaDel(sql::Db& db, std::string_view key) {
  if (Status s = MetaDelPlain(db, key); !s) return Fail("meta_del fehlgeschlagen: " + s.error());
  return Ok();
}

// Deleting a key that is not there succeeds, as the statement just matches no row.
Status MetaDelPlain(sql::Db& db, std::string_view key) {
  return sql::Run(db, "DELETE FROM sync_meta WHERE key = ?1", key);
}

bool ReadFlag(sql::Db& db, meta::Flag flag) {
  auto value = MetaGet(db, flag);
  // A missing row compares unequal to both texts, so it gives the default. A stored "true" also
  // reads as on for a default-on flag and as off otherwise.
  return flag.default_on ? value != "0" : value == "1";
}

std::optional<int64_t> ReadNumber(sql::Db& db, meta::Number key) {
  auto v = MetaGet(db, key);
  if (!v) return std::nullopt;
  return ParseCounter(*v);
}

std::string ReadText(sql::Db& db, meta::Text key) {
  return MetaGet(db, key).value_or(std::string(key.missing));
}

int ReceiptWidthMm(sql::Db& db) { return MetaGet(db, meta::kReceiptWidth) == "58" ? 58 : 80; }

}  // namespace wk::db
