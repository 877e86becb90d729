// The schema script and the list of later columns.
#pragma once
#include <string_view>

namespace wk::db {

// Every table and index, each guarded by IF NOT EXISTS.
extern const std::string_view kSchemaScript;

struct ColumnMigration {
  std::string_view table;
  std::string_view column;
  std::string_view declaration;
};

// Columns added after the first version, in the order they run. The recipe check
// sits between index 21 and 22.
extern const ColumnMigration kMigrations[29];
inline constexpr int kRecipeCheckBefore = 22;

// Indexes on later columns, created after the migrations have added them.
extern const std::string_view kIndexScript;

// Names of every table and index both scripts create, for the fast up-to-date check.
extern const std::string_view kSchemaObjects[57];

}  // namespace wk::db
