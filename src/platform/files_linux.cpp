#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include "base/os_error.h"
#include "base/text.h"
#include "platform/files.h"

namespace wk::platform {
namespace {

constexpr const char* kNotRegular = kNotRegularFile;

// Closes the descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; the error of close() when it failed.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int OpenNoRetry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens a regular file for reading; a FIFO, device or folder is refused without waiting.
Result<int> OpenRegular(const std::string& path) {
  if (Status s = CheckPathText(path); !s) return Fail(s.error());
  int fd = OpenNoRetry(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fail(OsErrorText(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(OsErrorText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(kNotRegular);
  }
  return fd;
}

// A failure sets `*err` to the error number when it is given.
Status WriteAll(int fd, std::string_view bytes, int* err = nullptr) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (err) *err = errno;
      return Fail(OsErrorText(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A folder entry's name has at most 255 bytes. A temporary name adds "." in front and
// "." + process id + "-" + counter + ".tmp" behind the file's name, and SQLite's
// "-journal" may stand beside it: room for all of that, with ten digits for each number.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kTempNameExtra = 1 + 1 + 10 + 1 + 10 + 4 + 8;

// The start of every temporary name next to the file `name`: "." + name + ".", with the
// name cut short (never inside a character) where the whole would be too long. The
// process id and the counter behind it keep such names apart.
std::string TempStem(const std::string& name) {
  if (name.size() + kTempNameExtra <= kMaxNameBytes) return "." + name + ".";
  size_t keep = kMaxNameBytes - kTempNameExtra;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + name.substr(0, keep) + ".";
}

// Opens a new file next to `path` that nobody else has: O_EXCL with a name that
// includes the process and a counter.
Result<std::pair<std::string, int>> OpenSiblingTemp(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::string stem = FolderOf(path) + "/" + TempStem(BaseNameOf(path));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp =
        stem + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    int fd = OpenNoRetry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      // Replacing a file keeps its permissions; a new one gets the usual ones (umask).
      struct stat old {};
      if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
      return std::pair{temp, fd};
    }
    if (errno != EEXIST) return Fail(OsErrorText(errno));
  }
  return Fail(OsErrorText(EEXIST));
}

// Makes a finished rename survive a power cut; a folder that cannot be synced is no error.
void SyncFolderOf(const std::string& path) {
  int dir = OpenNoRetry(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

Result<std::string> ReadRegularFile(const std::string& path, size_t limit) {
  auto opened = OpenRegular(path);
  if (!opened) return Fail(opened.error());
  Fd fd(*opened);
  std::string out;
  char buf[65536];
  while (out.size() <= limit) {
    size_t want = std::min(sizeof buf, limit + 1 - out.size());
    ssize_t n = ::read(fd.get(), buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(OsErrorText(errno));
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Status CheckRegularFile(const std::string& path) {
  auto opened = OpenRegular(path);
  if (!opened) return Fail(opened.error());
  ::close(*opened);
  return Ok();
}

Status CheckPathText(std::string_view path) {
  // A path of blanks would name a file " " in the working folder, never what was meant.
  if (Trim(path).empty()) return Fail("kein Pfad angegeben");
  if (path.find('\0') != std::string_view::npos) return Fail("Pfad enthält ein NUL-Zeichen");
  return Ok();
}

Status CheckNotLiveDatabase(const std::string& path, const std::string& db_path) {
  static constexpr const char* kSuffixes[] = {"", "-wal", "-shm"};
  constexpr char kLive[] = "das ist die Datenbank der Kasse";
  if (db_path.empty()) return Ok();
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    for (const char* suffix : kSuffixes) {
      struct stat live {};
      if (::stat((db_path + suffix).c_str(), &live) == 0 && SameFile(target, live))
        return Fail(kLive);
    }
    return Ok();
  }
  // A file that does not exist yet (a -wal or -shm between two connections): the same
  // folder, by device and inode, and the same name.
  struct stat folder {};
  struct stat db_folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return Ok();
  if (::stat(FolderOf(db_path).c_str(), &db_folder) != 0 || !SameFile(folder, db_folder))
    return Ok();
  std::string name = BaseNameOf(path);
  for (const char* suffix : kSuffixes)
    if (name == BaseNameOf(db_path) + suffix) return Fail(kLive);
  return Ok();
}

Status CheckWriteTarget(const std::string& path, const std::string& db_path) {
  if (Status s = CheckPathText(path); !s) return s;
  if (Status s = CheckNotLiveDatabase(path, db_path); !s) return s;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Fail(kNotRegular);
  return Ok();
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes) {
  if (Status s = CheckPathText(path); !s) return s;
  auto opened = OpenSiblingTemp(path);
  if (!opened) return Fail(opened.error());
  const std::string& temp = opened->first;
  Fd file(opened->second);
  Status written = WriteAll(file.get(), bytes);
  if (int err = file.Close(); written && err != 0) written = Fail(OsErrorText(err));
  if (!written) {
    RemoveFile(temp);
    return written;
  }
  return ReplaceWith(temp, path);
}

LockedTemp::LockedTemp(LockedTemp&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), suffixes_(std::move(other.suffixes_)) {
  other.fd_ = -1;
  other.path_.clear();
}

LockedTemp::~LockedTemp() {
  if (fd_ < 0) return;
  // The side files first: a side file is never left without the file that explains it.
  for (const auto& suffix : suffixes_) RemoveFile(path_ + suffix);
  RemoveFile(path_);
  ::close(fd_);
}

Result<LockedTemp> CreateLockedTemp(const std::string& next_to) {
  if (Status s = CheckPathText(next_to); !s) return Fail(s.error());
  auto opened = OpenSiblingTemp(next_to);
  if (!opened) return Fail(opened.error());
  int rc;
  do {
    rc = ::flock(opened->second, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    ::close(opened->second);
    RemoveFile(opened->first);
    return Fail(OsErrorText(err));
  }
  return LockedTemp(opened->first, opened->second);
}

void RemoveTempLeftovers(const std::string& next_to, const std::vector<std::string>& suffixes) {
  const std::string folder = FolderOf(next_to);
  const std::string prefix = TempStem(BaseNameOf(next_to));
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  // Main file name -> the process id in it.
  std::map<std::string, pid_t> found;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    size_t digits = 0;
    while (digits < rest.size() && IsAsciiDigit(rest[digits])) ++digits;
    if (digits == 0 || digits > 9 || digits >= rest.size() || rest[digits] != '-') continue;
    pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, digits))));
    size_t tmp = rest.find(".tmp", digits);
    if (tmp == std::string_view::npos) continue;
    std::string_view counter = rest.substr(digits + 1, tmp - digits - 1);
    if (counter.empty() ||
        !std::all_of(counter.begin(), counter.end(), [](char c) { return IsAsciiDigit(c); }))
      continue;
    std::string_view suffix = rest.substr(tmp + 4);
    if (!suffix.empty() && std::find(suffixes.begin(), suffixes.end(), suffix) == suffixes.end())
      continue;
    found.emplace(std::string(name.substr(0, name.size() - suffix.size())), pid);
  }
  ::closedir(dir);
  const time_t now = ::time(nullptr);
  for (const auto& [name, pid] : found) {
    const std::string path = folder + "/" + name;
    int fd = OpenNoRetry(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    struct stat st {};
    if (fd >= 0) {
      // Held: a restore is using it, in this process or another one.
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        continue;
      }
    } else {
      // Side files without their file: their age stands in for the file's.
      bool any = false;
      for (const auto& suffix : suffixes)
        if (::lstat((path + suffix).c_str(), &st) == 0) any = true;
      if (!any) continue;
    }
    bool owner_gone = pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
    // A file just made has its lock a moment later; a process id may have been given to
    // another process since: an unlocked file a minute old is nobody's.
    if (owner_gone || now - st.st_mtime > 60) {
      for (const auto& suffix : suffixes) RemoveFile(path + suffix);
      if (fd >= 0) RemoveFile(path);
    }
    if (fd >= 0) ::close(fd);
  }
}

bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

Status CopyRegularFile(const std::string& source, const std::string& target, int* write_errno) {
  *write_errno = 0;
  auto opened = OpenRegular(source);
  if (!opened) return Fail(opened.error());
  Fd from(*opened);
  Fd to(OpenNoRetry(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (to.get() < 0) {
    *write_errno = errno;
    return Fail(OsErrorText(errno));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(from.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(OsErrorText(errno));
    if (n == 0) break;
    Status s = WriteAll(to.get(), std::string_view(buf, static_cast<size_t>(n)), write_errno);
    if (!s) return s;
  }
  if (int err = to.Close(); err != 0) {
    *write_errno = err;
    return Fail(OsErrorText(err));
  }
  return Ok();
}

Status ReplaceWith(const std::string& temp, const std::string& path) {
  int fd = OpenNoRetry(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (::fsync(fd) != 0) err = errno;
    ::close(fd);
  }
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    RemoveFile(temp);
    return Fail(OsErrorText(err));
  }
  SyncFolderOf(path);
  return Ok();
}

Status MoveFile(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // A file system without that flag: the check and the rename apart.
    if (errno != EINVAL && errno != ENOSYS) return Fail(OsErrorText(errno));
    if (Exists(to)) return Fail(OsErrorText(EEXIST));
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(OsErrorText(errno));
  }
  SyncFolderOf(to);
  return Ok();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

std::optional<FileId> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace wk::platform
