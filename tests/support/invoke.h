// Drives a real wk-invoke process over its standard input and output.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace wk::test {

class InvokeProcess {
 public:
  // Starts wk-invoke with XDG_DATA_HOME = data_home; extra "NAME=value" pairs go to its
  // environment.
  explicit InvokeProcess(const std::string& data_home, std::vector<std::string> env = {});
  ~InvokeProcess();
  InvokeProcess(const InvokeProcess&) = delete;
  InvokeProcess& operator=(const InvokeProcess&) = delete;

  // Sends one line and returns the answer line.
  std::string Call(const std::string& line);
  // Convenience: {"cmd": cmd, "args": args_json}.
  std::string Cmd(const std::string& cmd, const std::string& args_json = "{}");
  // Closes standard input and waits; the exit code.
  int Finish();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
};

}  // namespace wk::test
