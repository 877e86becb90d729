/*
 * Runs the wk-invoke program as a child and exchanges one-line requests and answers with it over
 * two pipes. The constructor builds the environment and forks, Call writes a line and waits for
 * the next answer line, and Finish closes the input, reaps the child and reports how it ended.
 * Bytes read past one answer stay in pending_ for the next call, so calls must not overlap.
 */
#include "support/invoke.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace wk::test {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
  std::set<std::string, std::less<>> names;
  // Names end at the first '=', so an override "A=1" drops an inherited "A=2" before the overrides
  // are appended.
  for (const auto& v : overrides) names.insert(v.substr(0, v.find('=')));
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string_view v = *e;
    if (!names.contains(v.substr(0, v.find('=')))) vars.emplace_back(v);
  }
  vars.insert(vars.end(), overrides.begin(), overrides.end());
  return vars;
}

InvokeProcess::InvokeProcess(const std::string& data_home, std::vector<std::string> env) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
  env.insert(env.begin(), "XDG_DATA_HOME=" + data_home);
  std::vector<std::string> vars = ChildEnvironment(env);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[1]);
    close(out_pipe[0]);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(WK_INVOKE_PATH), nullptr};
    execve(WK_INVOKE_PATH, argv, envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  // Writing to a child that has gone then fails with an error, which Call reports, instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);
}

InvokeProcess::~InvokeProcess() {
  if (pid_ > 0) Finish();
}

std::string InvokeProcess::Call(const std::string& line) {
  std::string out = line + "\n";
  size_t done = 0;
  // A pipe may accept only part of a long line, so writing resumes at the first unsent byte.
  while (done < out.size()) {
    ssize_t n = write(to_child_, out.data() + done, out.size() - done);
    if (n <= 0) return "<write failed>";
    done += static_cast<size_t>(n);
  }
  for (;;) {
    // If one read brings "a\nb", this call returns "a" and "b" waits for the rest of its line.
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return answer;
    }
    char buf[65536];
    ssize_t n = read(from_child_, buf, sizeof buf);
    if (n <= 0) return "<no answer>";
    pending_.append(buf, static_cast<size_t>(n));
  }
}

std::string InvokeProcess::CallWithin(const std::string& line, std::chrono::seconds limit) {
  std::mutex m;
  std::condition_variable cv;
  bool answered = false;
  bool killed = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, limit, [&] { return answered; })) {
      // Killing the child closes its end of the pipe, which releases the blocked Call; the pid
      // stays valid because only Finish reaps it.
      kill(pid_, SIGKILL);
      killed = true;
    }
  });
  std::string answer = Call(line);
  {
    std::lock_guard lock(m);
    answered = true;
  }
  cv.notify_one();
  // The join comes before killed is read, so the watchdog can no longer be changing it.
  watchdog.join();
  return killed ? "<no answer within " + std::to_string(limit.count()) + " s>" : answer;
}

std::string InvokeProcess::Cmd(const std::string& cmd, const std::string& args_json) {
  return Call("{\"cmd\":\"" + cmd + "\",\"args\":" + args_json + "}");
}

int InvokeProcess::Finish() {
  // A repeated call returns -1, since the first one clears pid_.
  if (pid_ <= 0) return -1;
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (from_child_ >= 0) close(from_child_);
  from_child_ = -1;
  // A normal exit gives its own code, 127 if execve failed; death by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace wk::test
