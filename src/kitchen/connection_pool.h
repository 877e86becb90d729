// The display server's database connections: kept open for the requests instead of one
// opened per request, each on the file it was opened on.
#pragma once
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/app.h"
#include "platform/files.h"
#include "store/sql.h"

namespace wk::kds {

// A connection with the file it was opened on. A kept connection stays with its file when
// the data folder is replaced or removed under it, so the path must still lead there.
struct Kept {
  sql::Db db;
  std::optional<platform::FileId> file;
};
// A connection to the register's database; none when it cannot be opened.
std::optional<Kept> OpenKept(const App& app);
// True when the database's path still leads to the kept connection's file.
bool StillThere(const Kept& kept, const App& app);
// Writes damage of the database file that a read of the display met to standard error:
// the display only logs it, the register's commands answer it and offer the restore.
// Any other message is left alone.
void LogDamage(std::string_view message);

// Connections kept for the requests. They are opened without SQLite's own mutex, so each
// serves one request at a time: leased, then given back.
class ConnectionPool {
 public:
  // Keeps at most `keep` free connections.
  ConnectionPool(const App& app, size_t keep) : app_(app), keep_(keep) {}

  // A leased connection; none when none can be opened.
  class Lease {
   public:
    Lease(ConnectionPool* pool, std::optional<Kept> kept) : pool_(pool), kept_(std::move(kept)) {}
    ~Lease() { GiveBack(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    explicit operator bool() const { return kept_.has_value(); }
    sql::Db& operator*() { return kept_->db; }
    void GiveBack() {
      if (kept_) pool_->Keep(std::move(*kept_));
      kept_.reset();
    }

   private:
    ConnectionPool* pool_;
    std::optional<Kept> kept_;
  };

  // A kept connection on the file the path leads to now, else a new one.
  Lease Take();

 private:
  void Keep(Kept kept);

  const App& app_;
  const size_t keep_;
  std::mutex mu_;
  std::vector<Kept> free_;
};

}  // namespace wk::kds
