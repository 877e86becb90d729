/*
 * Opens the fixture's database with its schema; a failed open is recorded and yields an empty
 * handle.
 */
#include "support/temp_dir.h"

#include "store/db.h"

namespace wk::test {

sql::Db RegisterTest::Open() {
  auto db = db::OpenWithSchema(app_);
  EXPECT_TRUE(db) << db.error();
  return db ? std::move(*db) : sql::Db();
}

std::string RegisterTest::DbFile() { return *db::DbPath(app_); }

}  // namespace wk::test
