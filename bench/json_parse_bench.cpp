// Time and peak memory of the bounded JSON parse on large texts of many small values:
// - a cloud reply of 30 MB `[{},{},…]` and one of 30 MB `[0,0,…]`, parsed as the cloud
//   client parses every reply;
// - a 16 MB message line `{"cmd":"status","args":{"a":[{},{},…]}}`, parsed as both hosts
//   parse each line (the message bound is 16 MB).
// Each case runs in a child process of its own, so its peak resident memory (which holds
// the text itself) is its own; a case with no answer within the time limit is stopped.
//   bench_json_parse                 the three cases at full size, 120 s limit each
//   bench_json_parse --mb N          every text N MB instead (the line stays under 16 MB)
//   bench_json_parse --limit S       the time limit in seconds
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "base/json.h"
#include "commands/args.h"

namespace {

using Clock = std::chrono::steady_clock;

long PeakKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// `[v,v,…]` of about `bytes` bytes.
std::string ArrayOf(const std::string& v, size_t bytes) {
  std::string out = "[";
  out.reserve(bytes + v.size() + 2);
  while (out.size() + v.size() + 1 < bytes) {
    if (out.size() > 1) out += ',';
    out += v;
  }
  return out + "]";
}

struct Case {
  const char* label;
  // Parses the text; false when the parse refused it (which would measure nothing).
  bool (*parse)(const std::string&);
  std::string (*text)(size_t mb);
};

bool ParseReply(const std::string& text) { return !wk::ParseJsonWithinDepth(text).is_discarded(); }
bool ParseLine(const std::string& text) {
  return !wk::ParseJsonWithinDepth<wk::args::In>(text).is_discarded();
}

const Case kCases[] = {
    {"reply of [{},{},...]", ParseReply, [](size_t mb) { return ArrayOf("{}", mb << 20); }},
    {"reply of [0,0,...]", ParseReply, [](size_t mb) { return ArrayOf("0", mb << 20); }},
    {"message line of small objects", ParseLine,
     [](size_t mb) {
       std::string head = R"({"cmd":"status","args":{"a":)";
       size_t bytes = std::min<size_t>(mb << 20, (16u << 20) - 64) - head.size() - 2;
       return head + ArrayOf("{}", bytes) + "}}";
     }},
};

[[noreturn]] void RunCase(const Case& c, size_t mb) {
  std::string text = c.text(mb);
  long before = PeakKb();
  auto start = Clock::now();
  bool parsed = c.parse(text);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-30s %6.1f MB text: %8.3f s, peak %6ld MB (before the parse %ld MB)%s\n", c.label,
              static_cast<double>(text.size()) / (1 << 20), seconds, PeakKb() / 1024, before / 1024,
              parsed ? "" : "  REFUSED");
  std::fflush(stdout);
  _exit(parsed ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = 30;
  int limit_s = 120;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mb") == 0) mb = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--limit") == 0) limit_s = std::atoi(argv[i + 1]);
  }
  std::fflush(stdout);
  for (const Case& c : kCases) {
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) RunCase(c, mb);
    auto deadline = Clock::now() + std::chrono::seconds(limit_s);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        std::printf("%-30s no answer within %d s\n", c.label, limit_s);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return 0;
}
