// Backup of the database into a file of the user's choice, and restore from such a file.
#pragma once
#include <string>

#include "base/result.h"
#include "store/sql.h"

namespace wk::db {

// Copies the live database into a file of the user's choice.
Result<std::string> WriteBackup(sql::Db& live, const std::string& path);
// Copies a backup file over the live database after checking that it is one.
Result<std::string> RestoreBackup(sql::Db& live, const std::string& path);
// Removes the copies that restores left in the folder of the database file at `db_path`
// when their process ended during the restore; copies in use stay.
void RemoveRestoreLeftovers(const std::string& db_path);

}  // namespace wk::db
