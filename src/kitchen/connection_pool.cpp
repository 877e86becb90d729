#include "kitchen/connection_pool.h"

#include <cstdio>
#include <string>

#include "platform/data_dir.h"
#include "store/db.h"

namespace wk::kds {
namespace {

// The file at the database's path, looked at without making the folder as opening does.
std::optional<platform::FileId> DbFileId(const App& app) {
  auto dir = platform::AppDataDir(app.identifier);
  if (!dir) return std::nullopt;
  return platform::FileIdentity(*dir + "/" + db::kDbFileName);
}

}  // namespace

std::optional<Kept> OpenKept(const App& app) {
  auto db = db::OpenDb(app);
  if (!db) return std::nullopt;
  return Kept{std::move(*db), DbFileId(app)};
}

void LogDamage(std::string_view message) {
  if (!sql::IsDamageText(message)) return;
  std::fprintf(stderr, "KDS-Server: %.*s\n", static_cast<int>(message.size()), message.data());
}

bool StillThere(const Kept& kept, const App& app) {
  return kept.file && DbFileId(app) == kept.file;
}

ConnectionPool::Lease ConnectionPool::Take() {
  const std::optional<platform::FileId> file = DbFileId(app_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Kept on a file the path no longer leads to: the data folder was replaced or removed.
    std::erase_if(free_, [&](const Kept& k) { return !file || k.file != file; });
    if (!free_.empty()) {
      Kept kept = std::move(free_.back());
      free_.pop_back();
      return Lease(this, std::move(kept));
    }
  }
  return Lease(this, OpenKept(app_));
}

void ConnectionPool::Keep(Kept kept) {
  std::lock_guard<std::mutex> lock(mu_);
  if (kept.file && free_.size() < keep_) free_.push_back(std::move(kept));
}

}  // namespace wk::kds
