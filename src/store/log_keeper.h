// One connection to the register's database, open for the host's life.
#pragma once
#include <string>

#include "base/app.h"
#include "store/sql.h"

namespace wk::db {

// The last connection to close checkpoints the log and removes it, and the next one
// creates it again: with a connection per command, that was every command, at four more
// syncs per booking. While this one is open, the commands' connections leave the log to
// the automatic checkpoint; when it closes at a clean exit as the last one, the log goes
// into the file as before. After a kill the next open replays the log as always.
class LogKeeper final : public KeptConnection {
 public:
  LogKeeper() = default;
  // Best effort: without a readable database there is nothing to keep open.
  explicit LogKeeper(const std::string& path) { OpenAt(path); }
  void Open(const App& app) override;
  void Close() override { db_ = sql::Db(); }

 private:
  void OpenAt(const std::string& path);
  sql::Db db_;
};

}  // namespace wk::db
