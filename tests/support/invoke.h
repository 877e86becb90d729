// Drives a real wk-invoke process over its standard input and output.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace wk::test {

// The caller's environment with each "NAME=value" of `overrides` in place of the inherited
// variable of that name: a test's own settings win over whatever the caller exported.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides);

class InvokeProcess {
 public:
  // Starts wk-invoke with XDG_DATA_HOME = data_home; extra "NAME=value" pairs replace
  // those variables in its environment.
  explicit InvokeProcess(const std::string& data_home, std::vector<std::string> env = {});
  ~InvokeProcess();
  InvokeProcess(const InvokeProcess&) = delete;
  InvokeProcess& operator=(const InvokeProcess&) = delete;

  // Sends one line and returns the answer line.
  std::string Call(const std::string& line);
  // As Call, but a process that has not answered after `limit` is killed, and the answer
  // says so: a hang fails the one call instead of the whole test binary.
  std::string CallWithin(const std::string& line, std::chrono::seconds limit);
  // Convenience: {"cmd": cmd, "args": args_json}.
  std::string Cmd(const std::string& cmd, const std::string& args_json = "{}");
  // Closes standard input and waits; the exit code.
  int Finish();
  // The process, for reading what it uses (/proc).
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
};

}  // namespace wk::test
