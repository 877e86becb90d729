// Time and memory of the bounded JSON parse on large texts of many small values, parsed as
// the register parses them (the cloud client every reply, both hosts each message line):
// - a cloud reply of 30 MB `[{},{},…]` and one of 30 MB `[0,0,…]`, and a 16 MB message line
//   `{"cmd":"status","args":{"a":[{},{},…]}}`: far more values than the bound, refused;
// - the largest values that pass: a reply of one object with as many members as the bound
//   allows under keys of 24 characters (the most memory per value measured), and a message
//   line of as many empty objects.
// Each case runs in a child process of its own that starts as the hosts do, so its figures
// are a whole process's: the peak resident memory (which holds the text itself), and the
// resident memory after the value is released and the heap gave it back, against before.
// Targets: peak at most 256 MB, after at most 50 MB above before; a case whose outcome is
// not the expected one (built or refused) fails the run.
//   bench_json_parse                 every case, the refused ones at full size, 120 s limit
//   bench_json_parse --mb N          the refused cases N MB instead (the line stays under 16 MB)
//   bench_json_parse --limit S       the time limit in seconds of each case
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "base/json.h"
#include "commands/call_message.h"
#include "platform/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kPeakTargetMb = 256;
constexpr long kAfterTargetMb = 50;

// A line of /proc/self/status in kB, e.g. "VmHWM" (the peak) or "VmRSS" (now).
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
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

// `[v,v,…]` with `n` copies of `v`.
std::string ArrayOfCount(const std::string& v, size_t n) {
  std::string out = "[";
  out.reserve(n * (v.size() + 1) + 1);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += v;
  }
  return out + "]";
}

enum class Outcome { kBuilt, kRefused };

struct Case {
  const char* label;
  // Parses the text and releases the value; whether a value was built.
  bool (*parse)(const std::string&);
  std::string (*text)(size_t mb);
  Outcome expected;
};

bool ParseReply(const std::string& text) {
  return !wk::ParseJsonWithinBounds<nlohmann::json>(text).is_discarded();
}
bool ParseLine(const std::string& text) {
  auto value = wk::lib::ParseBoundedJson(text);
  return value && !value->is_discarded();
}

std::string MessageLine(size_t bytes, const std::string& v) {
  std::string head = R"({"cmd":"status","args":{"a":)";
  return head +
         ArrayOf(v, std::min<size_t>(bytes, wk::lib::kMaxMessageBytes - 64) - head.size() - 2) +
         "}}";
}

const Case kCases[] = {
    {"reply of [{},{},...]", ParseReply, [](size_t mb) { return ArrayOf("{}", mb << 20); },
     Outcome::kRefused},
    {"reply of [0,0,...]", ParseReply, [](size_t mb) { return ArrayOf("0", mb << 20); },
     Outcome::kRefused},
    {"message line of small objects", ParseLine,
     [](size_t mb) { return MessageLine(mb << 20, "{}"); }, Outcome::kRefused},
    {"reply at the bound, long keys", ParseReply,
     [](size_t) {
       // The object and its members' values: kMaxJsonValues values in all.
       std::string out = "{";
       char key[32];
       for (size_t i = 0; i + 1 < wk::kMaxJsonValues; ++i) {
         std::snprintf(key, sizeof key, "%s\"%024zx\":{}", i ? "," : "", i);
         out += key;
       }
       return out + "}";
     },
     Outcome::kBuilt},
    {"message line at the bound", ParseLine,
     [](size_t) {
       // The call's object, its name, "args", "a" and the objects in "a".
       return R"({"cmd":"status","args":{"a":)" + ArrayOfCount("{}", wk::kMaxJsonValues - 4) + "}}";
     },
     Outcome::kBuilt},
};

[[noreturn]] void RunCase(const Case& c, size_t mb) {
  wk::platform::KeepHeapThresholds();  // as both hosts start
  std::string text = c.text(mb);
  long before = StatusKb("VmRSS");
  auto start = Clock::now();
  bool built = c.parse(text);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // As the hosts do once a large call is answered.
  wk::platform::ReturnFreedMemory();
  long after = StatusKb("VmRSS");
  long peak_mb = StatusKb("VmHWM") / 1024;
  const Outcome outcome = built ? Outcome::kBuilt : Outcome::kRefused;
  const bool met = peak_mb <= kPeakTargetMb && (after - before) / 1024 <= kAfterTargetMb;
  std::printf(
      "%-31s %5.1f MB text: %7.3f s, %-7s peak %4ld MB, before %3ld MB, after %3ld MB  %s%s\n",
      c.label, static_cast<double>(text.size()) / (1 << 20), seconds, built ? "built," : "refused,",
      peak_mb, before / 1024, after / 1024, met ? "met" : "MISSED",
      outcome == c.expected ? "" : "  UNEXPECTED OUTCOME");
  std::fflush(stdout);
  _exit(met && outcome == c.expected ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = 30;
  int limit_s = 120;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mb") == 0) mb = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--limit") == 0) limit_s = std::atoi(argv[i + 1]);
  }
  std::printf("targets: peak <= %ld MB, after <= before + %ld MB; at most %zu values\n",
              kPeakTargetMb, kAfterTargetMb, wk::kMaxJsonValues);
  std::fflush(stdout);
  int failed = 0;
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
        std::printf("%-31s no answer within %d s\n", c.label, limit_s);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed == 0 ? 0 : 1;
}
