// Files at paths the user chose: bounded reads, write-target checks, atomic writes.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/temp_dir.h"

namespace wk::platform {
namespace {

// The stream is a temporary that closes at the end of the statement, so the content is in the file
// when this returns. Existing content is replaced, and binary mode keeps every byte as given.
void Put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Reads the whole file, NUL bytes included. A file that cannot be opened gives an empty string.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names directly inside the folder, without descending. A set is used because the iterator
// promises no order.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename());
  return out;
}

// One byte more than the limit is returned when the file has it, so a caller can tell "too long"
// from "just fits". With ten bytes in the file, limit 10 gives ten bytes and limit 9 also gives
// ten, which is one too many; limit 4 gives five.
TEST(FilesTest, ReadsRegularFilesUpToOneByteBeyondTheLimit) {
  test::TempDir dir;
  Put(dir.File("a.csv"), "0123456789");
  const struct {
    size_t limit;
    const char* expected;
  } kCases[] = {{100, "0123456789"}, {10, "0123456789"}, {9, "0123456789"}, {4, "01234"}, {0, "0"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.limit);
    auto r = ReadRegularFile(dir.File("a.csv"), c.limit);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(FilesTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
  test::TempDir dir;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // so here.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // The NUL case passes its length explicitly, because a plain literal would end at the NUL and
  // arrive as "a".
  const struct {
    std::string path;
    std::string cause;
  } kCases[] = {
      {dir.File("fifo"), "keine reguläre Datei"},
      {"/dev/zero", "keine reguläre Datei"},
      {dir.path(), "keine reguläre Datei"},
      {dir.File("fehlt"), "No such file or directory (os error 2)"},
      {"", "kein Pfad angegeben"},
      {std::string("a\0b", 3), "Pfad enthält ein NUL-Zeichen"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    auto start = std::chrono::steady_clock::now();
    auto r = ReadRegularFile(c.path, 1 << 20);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.cause);
    // The check without reading must refuse the same paths for the same reasons as the read.
    Status s = CheckRegularFile(c.path);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.cause);
    // Waiting on the FIFO would last until a writer came; a loaded machine only delays.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

TEST(FilesTest, KnowsTheLiveDatabaseByItsFileNotItsSpelling) {
  test::TempDir dir;
  std::string db = dir.File("wenukasse.sqlite");
  Put(db, "db");
  Put(db + "-wal", "wal");
  Put(dir.File("other.csv"), "x");
  // A hard link is a second name for the same file and a symbolic link leads to it, so comparing
  // paths as text would miss both.
  ASSERT_EQ(::link(db.c_str(), dir.File("hardlink").c_str()), 0);
  ASSERT_EQ(::symlink(db.c_str(), dir.File("symlink").c_str()), 0);
  // The folder must exist for "sub/.." to resolve. It also provides a place where the same file
  // name is a different file.
  std::filesystem::create_directory(dir.File("sub"));
  // The database and its -wal and -shm companions are refused under every spelling listed. The
  // same name in another folder, and the -journal name, are accepted.
  const struct {
    std::string path;
    bool refused;
  } kCases[] = {
      {db, true},
      {db + "-wal", true},
      {db + "-shm", true},  // does not exist yet: same folder, same name
      {dir.path() + "/sub/../wenukasse.sqlite", true},
      {dir.path() + "//./wenukasse.sqlite-shm", true},
      {dir.File("hardlink"), true},
      {dir.File("symlink"), true},
      {dir.File("other.csv"), false},
      {dir.File("new.csv"), false},
      {dir.File("sub/wenukasse.sqlite"), false},
      {db + "-journal", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    Status s = CheckNotLiveDatabase(c.path, db);
    EXPECT_EQ(!s, c.refused);
    if (!s) {
      EXPECT_EQ(s.error(), "das ist die Datenbank der Kasse");
    }
  }
}

// A file is the same under another spelling or a link, and another one once a new file
// takes its name: what tells a kept connection that its data folder was replaced.
TEST(FilesTest, FileIdentityFollowsTheFileNotItsName) {
  test::TempDir dir;
  const std::string file = dir.File("wenukasse.sqlite");
  Put(file, "db");
  ASSERT_EQ(::link(file.c_str(), dir.File("hardlink").c_str()), 0);
  ASSERT_EQ(::symlink(file.c_str(), dir.File("symlink").c_str()), 0);
  // Taken before the file is replaced, as the reference for all comparisons below.
  const std::optional<FileId> id = FileIdentity(file);
  ASSERT_TRUE(id);
  EXPECT_EQ(FileIdentity(dir.path() + "//./wenukasse.sqlite"), id);
  EXPECT_EQ(FileIdentity(dir.File("hardlink")), id);
  EXPECT_EQ(FileIdentity(dir.File("symlink")), id);
  EXPECT_EQ(FileIdentity(dir.File("missing")), std::nullopt);

  // The new file is created while the old one still exists, and the hard link keeps the old one
  // alive afterwards. A file system may give a freed inode number to the next file, so deleting
  // first could make both look the same.
  Put(dir.File("new"), "db");
  ASSERT_EQ(::rename(dir.File("new").c_str(), file.c_str()), 0);
  const std::optional<FileId> replaced = FileIdentity(file);
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced, id);
  EXPECT_EQ(FileIdentity(dir.File("hardlink")), id);  // the old file lives on under its link
}

TEST(FilesTest, WriteTargetsMustBeNewOrRegularFiles) {
  test::TempDir dir;
  std::string db = dir.File("wenukasse.sqlite");
  Put(db, "db");
  Put(dir.File("old.csv"), "x");
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // Unlike for reading, a path that does not exist yet is fine here. The live database is refused
  // although it is a regular file.
  const struct {
    std::string path;
    const char* cause;  // nullptr: accepted
  } kCases[] = {
      {dir.File("old.csv"), nullptr},
      {dir.File("new.csv"), nullptr},
      {dir.File("fifo"), "keine reguläre Datei"},
      {"/dev/null", "keine reguläre Datei"},
      {dir.path(), "keine reguläre Datei"},
      {db, "das ist die Datenbank der Kasse"},
      {"", "kein Pfad angegeben"},
      {std::string("x.csv\0y", 7), "Pfad enthält ein NUL-Zeichen"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    Status s = CheckWriteTarget(c.path, db);
    if (!c.cause) {
      EXPECT_TRUE(s) << s.error();
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error(), c.cause);
    }
  }
}

TEST(FilesTest, AtomicWriteReplacesTheContentAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  std::string path = dir.File("menu.csv");
  ASSERT_TRUE(WriteFileAtomically(path, "erste"));
  EXPECT_EQ(Get(path), "erste");
  ::chmod(path.c_str(), 0640);
  // Eight bytes with a NUL in the middle, so the length of the string has to count and not its
  // first NUL.
  ASSERT_TRUE(WriteFileAtomically(path, std::string("zweite\0!", 8)));
  EXPECT_EQ(Get(path), std::string("zweite\0!", 8));
  struct stat st {};
  // st_mode also carries the file type; the mask keeps the permission bits alone.
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's permissions stay
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"menu.csv"});
}

TEST(FilesTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
  test::TempDir dir;
  std::string path = dir.File("menu.csv");
  Put(path, "alt");
  // A file size limit makes the write itself fail, as a full disk would.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write returns an error that can be reported.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Just the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // 100000 bytes against a limit of 4096. The result is kept and checked after limit and signal
  // handler are restored, because both apply to the whole process and a failed ASSERT would return
  // early.
  Status s = WriteFileAtomically(path, std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "File too large (os error 27)");
  EXPECT_EQ(Get(path), "alt");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"menu.csv"});
}

TEST(FilesTest, FailedRenameRemovesTheTemporaryFile) {
  test::TempDir dir;
  // A folder stands at the target path. The temporary file can be written beside it, but renaming
  // a file onto a folder fails, so the failure comes at the last step.
  std::filesystem::create_directories(dir.File("ziel/inhalt"));
  Status s = WriteFileAtomically(dir.File("ziel"), "neu");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("ziel/inhalt")));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"ziel"});

  // With the parent folder missing, not even the temporary file can be created.
  Status missing = WriteFileAtomically(dir.File("fehlt/menu.csv"), "neu");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(FilesTest, SiblingTemporaryFileReplacesTheTargetOnlyWhenAsked) {
  test::TempDir dir;
  std::string path = dir.File("backup.sqlite");
  Put(path, "alt");
  {
    auto temp = CreateLockedTemp(path);
    ASSERT_TRUE(temp) << temp.error();
    // The temporary file must be in the target's folder, since a rename is atomic only within one
    // file system.
    EXPECT_EQ(std::filesystem::path(temp->path()).parent_path(), dir.path());
    EXPECT_EQ(Get(path), "alt");
    Put(temp->path(), "neu");
    // The rename moves the temporary file onto the target, so its old path is gone when the handle
    // is destroyed. The check after the block makes sure that this cleanup leaves the new target
    // alone.
    ASSERT_TRUE(ReplaceWith(temp->path(), path));
    EXPECT_EQ(Get(path), "neu");
  }
  EXPECT_EQ(Get(path), "neu");

  { auto again = CreateLockedTemp(path); }
  // The second handle was dropped without a replace: its file is removed and the target keeps its
  // content.
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"backup.sqlite"});
}

// A name near the limit of 255 bytes still gets temporary files beside it: their names are
// cut short, never inside a character, and leave room for SQLite's "-journal".
TEST(FilesTest, TemporaryNamesNextToLongNamesFit) {
  // "ä" takes two bytes in UTF-8, so 127 of them and the "c" make 254 + 1 = 255 bytes, exactly the
  // limit. Cutting at an arbitrary byte could split a character.
  std::string umlauts;
  for (int i = 0; i < 127; ++i) umlauts += "ä";
  const std::string kNames[] = {std::string(250, 'a'), std::string(255, 'b'), umlauts + "c"};
  for (const auto& name : kNames) {
    SCOPED_TRACE(name.size());
    test::TempDir dir;
    const std::string path = dir.File(name);
    ASSERT_TRUE(WriteFileAtomically(path, "neu"));
    EXPECT_EQ(Get(path), "neu");
    {
      auto temp = CreateLockedTemp(path);
      ASSERT_TRUE(temp) << temp.error();
      const std::string temp_name = std::filesystem::path(temp->path()).filename();
      // The 8 is the length of "-journal".
      EXPECT_LE(temp_name.size() + 8, 255u) << temp_name;
      // Every "ä" whole: as many first bytes as second bytes.
      EXPECT_EQ(std::count(temp_name.begin(), temp_name.end(), '\xC3'),
                std::count(temp_name.begin(), temp_name.end(), '\xA4'));
      // Creating the longest companion for real shows that the file system accepts its name. The
      // test removes it itself, because the folder must hold just the target at the end.
      Put(temp->path() + "-journal", "j");
      EXPECT_EQ(Get(temp->path() + "-journal"), "j");
      RemoveFile(temp->path() + "-journal");
      // Requested while the first one still exists: shortened names must stay distinct.
      auto second = CreateLockedTemp(path);
      ASSERT_TRUE(second) << second.error();
      EXPECT_NE(second->path(), temp->path());
    }
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{name});
  }
}

}  // namespace
}  // namespace wk::platform
