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
// Restores a backup in place of the database file at `db_path`, which cannot be opened
// because it is damaged: that file and the ones beside it first move aside under
// "<name>.beschaedigt-<stamp>" (never deleted), then the backup is restored into a new
// file. When the restore fails, the damaged files move back, so the next try finds them.
Result<std::string> RestoreInsteadOfDamaged(const std::string& db_path, const std::string& path,
                                            const std::string& stamp);
// Removes the copies that restores left in the folder of the database file at `db_path`
// when their process ended during the restore; copies in use stay.
void RemoveRestoreLeftovers(const std::string& db_path);

}  // namespace wk::db
