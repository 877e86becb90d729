// The steps of a raw spooler job in memory, for tests: each step can fail, the write
// can take fewer bytes, and the calls are recorded.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler.h"

namespace wk::platform {

class FakeRawJobSteps : public RawJobSteps {
 public:
  Status Open(const std::string& name) override {
    calls.push_back("open " + name);
    return Step(fail_open);
  }
  Result<int> CreateJob(const char* title) override {
    calls.push_back(std::string("create ") + title);
    if (fail_create) return Fail(*fail_create);
    return job_id;
  }
  Status StartDocument() override {
    calls.push_back("start");
    return Step(fail_start);
  }
  Result<size_t> Write(std::string_view bytes) override {
    calls.push_back("write");
    if (fail_write) return Fail(*fail_write);
    size_t taken = accept_bytes ? std::min(*accept_bytes, bytes.size()) : bytes.size();
    received.append(bytes.substr(0, taken));
    return taken;
  }
  Status Finish() override {
    calls.push_back("finish");
    return Step(fail_finish);
  }
  void Cancel() override { calls.push_back("cancel"); }

  std::optional<std::string> fail_open, fail_create, fail_start, fail_write, fail_finish;
  std::optional<size_t> accept_bytes;  // none: every byte
  int job_id = 7;
  std::vector<std::string> calls;
  std::string received;

 private:
  static Status Step(const std::optional<std::string>& failure) {
    if (failure) return Fail(*failure);
    return Ok();
  }
};

}  // namespace wk::platform
