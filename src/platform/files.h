// Files at paths the user chose: bounded reads of regular files, checks of write
// targets, and writes that never leave a half-written file under the chosen name.
// Failures carry the cause only (a German text or the system's error); callers put
// their own prefix in front.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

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
// Creates a new empty file next to `path` for content that another writer (SQLite's
// backup) fills; its path. Finish with ReplaceWith or RemoveFile.
Result<std::string> CreateSiblingTempFile(const std::string& path);
// Copies the bytes of the regular file at `source` (opened as ReadRegularFile opens it)
// into a new file next to `next_to`; its path. Finish with ReplaceWith or RemoveFile.
Result<std::string> CopyToSiblingTemp(const std::string& source, const std::string& next_to);
// Syncs `temp` and renames it over `path`; removes `temp` when that fails.
Status ReplaceWith(const std::string& temp, const std::string& path);
// Removes a file; a missing file is no error.
void RemoveFile(const std::string& path);

}  // namespace wk::platform
