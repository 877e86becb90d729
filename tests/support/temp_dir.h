// A temporary folder that is removed with its contents, and a data-folder fixture.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/app.h"
#include "platform/secret_store_fake.h"
#include "store/sql.h"

namespace wk::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wk-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A register with its own data folder (XDG_DATA_HOME) and an in-memory credential store.
class RegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_xdg_ = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    had_xdg_ = getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
    app_.secrets = &secrets_;
  }
  void TearDown() override {
    if (had_xdg_) {
      setenv("XDG_DATA_HOME", old_xdg_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  // A connection after the schema step, as every command has one.
  sql::Db Open();
  std::string DbFile();

  TempDir dir_;
  platform::FakeSecretStore secrets_;
  App app_;

 private:
  std::string old_xdg_;
  bool had_xdg_ = false;
};

}  // namespace wk::test
