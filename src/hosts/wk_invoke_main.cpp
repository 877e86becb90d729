// wk-invoke: the register without a window, for scripts, tests and benchmarks.
// Reads one JSON call per line on standard input, {"cmd": ..., "args": ..., "id": ...},
// and writes one answer line per call, {"ok": ...} or {"err": "..."}, in call order.
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "base/app.h"
#include "base/task_runner.h"
#include "commands/call_message.h"
#include "commands/lib.h"
#include "kitchen/server.h"
#include "platform/memory.h"
#include "platform/printer_io.h"
#include "platform/process_limits.h"
#include "platform/secret_store.h"
#include "platform/standard_input.h"
#include "store/log_keeper.h"

namespace {

// Calls are answered one after the other, so one task thread is enough.
constexpr int kTaskThreads = 1;

void WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Handle(wk::App& app, const std::string& line) {
  wk::lib::Message message = wk::lib::ReadMessage(line);
  const wk::args::In* id = message.id ? &*message.id : nullptr;
  if (!message.call) return wk::lib::ErrLine(message.call.error(), id);
  wk::lib::Call& call = *message.call;

  std::promise<wk::lib::Reply> answered;
  auto reply_future = answered.get_future();
  // The arguments move on: the dispatcher releases them before it answers.
  bool known = wk::lib::Dispatch(app, call.name, std::move(call.args),
                                 [&answered](const wk::lib::Reply& r) { answered.set_value(r); });
  if (!known) return wk::lib::ErrLine(wk::lib::NotFoundText(call.name), id);
  // Tasks answer from another thread; waiting here keeps the answers in call order.
  wk::lib::Reply reply = reply_future.get();
  if (!reply) return wk::lib::ErrLine(reply.error(), id);
  return wk::lib::OkLine(*reply, id);
}

// Reads standard input line by line and hands each line (without its line end) to
// `handle`, the last one also without a line end; `handle` answers true when the call
// carried a large value (its message or its answer). A line longer than a message may be is
// not kept: it is read to its line end and dropped, and `refuse` answers it, so a line
// without end costs no more memory than a message.
template <class F, class G>
void ForEachLine(F handle, G refuse) {
  std::string line;
  bool pending = false;   // a line has begun (it may still be empty)
  bool too_long = false;  // and it has passed the limit
  std::vector<char> buf(size_t{1} << 16);
  auto finish = [&] {
    bool large = too_long;
    if (too_long) {
      refuse();
    } else {
      large = handle(line);
    }
    line.clear();
    // A line near the limit gives its memory back, and so does what a large call built.
    if (line.capacity() > (size_t{1} << 20)) line.shrink_to_fit();
    if (large) wk::platform::ReturnFreedMemory();
    pending = too_long = false;
  };
  for (;;) {
    // What is there now, not a full buffer: a caller waits for each line's answer.
    size_t n = wk::platform::ReadStandardInput(buf.data(), buf.size());
    if (n == 0) break;
    const char* p = buf.data();
    const char* end = p + n;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
      const char* stop = nl ? nl : end;
      pending = true;
      if (!too_long && line.size() + (stop - p) > wk::lib::kMaxMessageBytes) {
        too_long = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!too_long) line.append(p, stop);
      if (!nl) break;
      finish();
      p = nl + 1;
    }
  }
  if (pending) finish();
}

}  // namespace

int main() {
  wk::platform::KeepHeapThresholds();  // a large call's memory goes back afterwards
  wk::platform::IgnoreBrokenPipes();
  wk::platform::RaiseOpenFileLimit();  // the display server must not starve the till
  auto secrets = wk::platform::MakeSystemSecretStore();
  wk::TaskRunner tasks(kTaskThreads);
  wk::kds::KdsService kds;
  wk::db::LogKeeper log_keeper;
  wk::App app;
  app.secrets = secrets.get();
  app.tasks = &tasks;
  app.kds = &kds;
  app.kept = &log_keeper;
  if (wk::Status s = wk::lib::AppSetup(app); !s) {
    std::fprintf(stderr, "Wenu Kasse konnte nicht starten: %s\n", s.error().c_str());
    return 101;
  }
  if (auto damage = app.health->Damage()) std::fprintf(stderr, "Wenu Kasse: %s\n", damage->c_str());
  // Every line gets its answer, an empty or blank one too: a caller waiting for one
  // answer per line must never wait for ever.
  ForEachLine(
      [&app](const std::string& line) {
        std::string answer = Handle(app, line);
        WriteLine(answer);
        return line.size() >= wk::lib::kLargeMessageBytes ||
               answer.size() >= wk::lib::kLargeMessageBytes;
      },
      [] { WriteLine(wk::lib::ErrLine(wk::lib::kTooLongText)); });
  // A display parked in a wait must not hold the exit.
  kds.Stop();
  log_keeper.Close();  // closed last, it writes the log into the file
  return 0;
}
