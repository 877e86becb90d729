/*
 * Runs a scripted HTTP server as a child process and drives it through control requests. The
 * constructor forks the server and learns its port from the first line it prints; a port of 0
 * means it did not start. The other calls go through one libcurl helper to paths under /_fake/,
 * and the destructor ends and reaps the child. A separate guard points WENU_CLOUD_URL at a given
 * address and puts the old value back.
 */
#include "support/fake_cloud.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace wk::test {
namespace {

// libcurl treats a return value other than the number of bytes offered as a write error, so the
// full product is returned.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Reads the child's first output line ("PORT <n>").
int ReadPort(int fd) {
  // One byte at a time stops exactly at the newline; "PORT 8123" gives 8123 from offset 5, and end
  // of input or another prefix gives 0.
  std::string line;
  char c;
  while (line.size() < 64 && read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  if (line.rfind("PORT ", 0) != 0) return 0;
  return atoi(line.c_str() + 5);
}

}  // namespace

FakeCloud::FakeCloud() {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // The copies made by dup2 do not inherit O_CLOEXEC, so only descriptors 0 and 1 of the pipes
    // survive execv.
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    const char* argv[] = {WK_PYTHON3, WK_FAKE_CLOUD_SCRIPT, nullptr};
    execv(WK_PYTHON3, const_cast<char**>(argv));
    _exit(127);
  }
  close(in_pipe[0]);
  // With the parent's write end closed, a child that exits without printing gives ReadPort end of
  // input instead of a hang.
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  port_ = ReadPort(out_pipe[0]);
  close(out_pipe[0]);
}

FakeCloud::~FakeCloud() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  close(to_child_);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string FakeCloud::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

Json FakeCloud::Control(const std::string& method, const std::string& what,
                        const std::string& body) {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string url = Url() + "/_fake/" + what;
  std::string reply;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  if (method == "POST") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  // A failed transfer and an unparsable reply both come back as a null Json, and the HTTP status
  // is not examined.
  if (curl_easy_perform(curl.get()) != CURLE_OK) return Json();
  Json parsed = Json::parse(reply, nullptr, false);
  return parsed.is_discarded() ? Json() : parsed;
}

void FakeCloud::Script(const Json& replies) { Control("POST", "script", DumpJson(replies)); }

void FakeCloud::Unscript() { Control("POST", "unscript", ""); }

void FakeCloud::Reply(int status, const std::string& body, const std::string& reason) {
  Json r{{"status", status}, {"body", body}};
  if (!reason.empty()) r["reason"] = reason;
  Script(Json::array({r}));
}

void FakeCloud::State(const Json& settings) { Control("POST", "state", DumpJson(settings)); }
Json FakeCloud::Log() { return Control("GET", "log", ""); }
Json FakeCloud::Records() { return Control("GET", "records", ""); }
void FakeCloud::Reset() { Control("POST", "reset", ""); }

CloudUrl::CloudUrl(const std::string& url) {
  if (const char* old = getenv("WENU_CLOUD_URL")) {
    had_ = true;
    // Copied before setenv, which may invalidate the pointer from getenv; had_ keeps an empty
    // value distinct from an unset one.
    old_ = old;
  }
  setenv("WENU_CLOUD_URL", url.c_str(), 1);
}

CloudUrl::~CloudUrl() {
  if (had_) {
    setenv("WENU_CLOUD_URL", old_.c_str(), 1);
  } else {
    unsetenv("WENU_CLOUD_URL");
  }
}

}  // namespace wk::test
