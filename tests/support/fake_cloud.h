// Starts the fake cloud (tests/fake_cloud/fake_cloud.py) on 127.0.0.1 for one test, scripts
// its replies and reads what it received; stops it when the object goes.
#pragma once
#include <sys/types.h>

#include <string>

#include "base/json.h"

namespace wk::test {

class FakeCloud {
 public:
  FakeCloud();
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  // The base address for WENU_CLOUD_URL: "http://127.0.0.1:<port>".
  std::string Url() const;

  // Queues scripted replies (a JSON array of reply objects, see fake_cloud.py); requests
  // without a scripted reply are answered by the stateful cloud.
  void Script(const Json& replies);
  // Drops the replies still queued.
  void Unscript();
  // One scripted reply: status with its standard reason phrase (or `reason`) and a body.
  void Reply(int status, const std::string& body, const std::string& reason = "");
  // Merges settings into the stateful cloud (pairing code, token, names, pull replies).
  void State(const Json& settings);
  // Every logged request: [{method, target, headers: [[name, value]...], body}].
  Json Log();
  // The pushed records by clientUuid: {uuid: {"record": ..., "count": n}}.
  Json Records();
  void Reset();

 private:
  Json Control(const std::string& method, const std::string& what, const std::string& body);
  pid_t pid_ = -1;
  int to_child_ = -1;
  int port_ = 0;
};

// Sets WENU_CLOUD_URL for the lifetime of the object and restores the earlier value.
class CloudUrl {
 public:
  explicit CloudUrl(const std::string& url);
  ~CloudUrl();
  CloudUrl(const CloudUrl&) = delete;
  CloudUrl& operator=(const CloudUrl&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace wk::test
