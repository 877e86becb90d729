// Files at paths the user chose: bounded reads of regular files, checks of write
// targets, and writes that never leave a half-written file under the chosen name.
// Failures carry the cause only (a German text or the system's error); callers put
// their own prefix in front.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace wk::platform {

// The cause for a path that names a FIFO, socket, device or folder where a file is needed.
inline constexpr char kNotRegularFile[] = "keine reguläre Datei";

// Reads at most limit + 1 bytes of a regular file, so the caller can tell "larger than
// limit". Opens without blocking: a FIFO or a device is refused, never waited on.
Result<std::string> ReadRegularFile(const std::string& path, size_t limit);
// Refuses a path that names an existing file that is not a regular file; opens without
// blocking and reads nothing. A path that does not exist fails with the system's error.
Status CheckRegularFile(const std::string& path);
// Refuses a path that is empty or blank (after trimming) and a path with a NUL character.
Status CheckPathText(std::string_view path);
// Refuses the live database file and its -wal and -shm files, compared by device and
// inode where the file exists (so another spelling or a link is caught as well).
Status CheckNotLiveDatabase(const std::string& path, const std::string& db_path);
// CheckPathText + CheckNotLiveDatabase + an existing target must be a regular file.
Status CheckWriteTarget(const std::string& path, const std::string& db_path);
// Writes into a new file in the target's folder, syncs it and renames it over `path`;
// on failure `path` keeps its old content and the new file is removed.
Status WriteFileAtomically(const std::string& path, std::string_view bytes);
// A new file next to another one, named "." + its name + "." + process id + "-" + a counter
// + ".tmp" (a long name cut short, so that the whole fits a folder entry), held under an
// exclusive lock (flock) until this object ends. The lock and the process id let another
// process tell a copy still in use from one whose owner is gone.
class LockedTemp {
 public:
  LockedTemp(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  LockedTemp(LockedTemp&& other) noexcept;
  LockedTemp& operator=(LockedTemp&&) = delete;
  // Removes the file and the given side files (path + suffix) first, then releases the lock.
  ~LockedTemp();
  const std::string& path() const { return path_; }
  void RemoveWith(std::vector<std::string> suffixes) { suffixes_ = std::move(suffixes); }

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<std::string> suffixes_;
};
Result<LockedTemp> CreateLockedTemp(const std::string& next_to);
// Removes what LockedTemp files next to `next_to` (and their side files, path + one of
// `suffixes`) left behind when their owner ended without removing them: only files whose
// lock is free and whose process is gone, or that are older than a minute (a process id
// used again). A file in use by this or another process stays.
void RemoveTempLeftovers(const std::string& next_to, const std::vector<std::string>& suffixes);

// The bytes of the regular file at `source` (opened as ReadRegularFile opens it) into the
// file at `target`, created or emptied. A failure of the write sets `*write_errno`; a
// failure to open or read the source leaves it 0.
Status CopyRegularFile(const std::string& source, const std::string& target, int* write_errno);
// Whether an error number means the file system is full (no space, or over the quota).
bool IsDiskFull(int err);
// Syncs `temp` and renames it over `path`; removes `temp` when that fails.
Status ReplaceWith(const std::string& temp, const std::string& path);
// Renames a file within its file system; a file at `to` is never replaced.
Status MoveFile(const std::string& from, const std::string& to);
// Whether anything is at `path` (a link counts, wherever it points).
bool Exists(const std::string& path);
// Removes a file; a missing file is no error.
void RemoveFile(const std::string& path);

// Which file a path leads to (its device and inode): the same file under any name, and a
// new file under the old name is another one.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};
// The file at `path`, links followed; none when nothing is there or it cannot be looked
// at. Makes and opens nothing.
std::optional<FileId> FileIdentity(const std::string& path);

}  // namespace wk::platform
