// wk-invoke: the register without a window, for scripts, tests and benchmarks.
// Reads one JSON call per line on standard input, {"cmd": ..., "args": ..., "id": ...},
// and writes one answer line per call, {"ok": ...} or {"err": "..."}, in call order.
#include <cstdio>
#include <future>
#include <iostream>
#include <string>

#include "base/app.h"
#include "base/task_runner.h"
#include "commands/call_message.h"
#include "commands/lib.h"
#include "platform/printer_io.h"
#include "platform/secret_store.h"
#include "tables/kds_server.h"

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
  const wk::lib::Call& call = *message.call;

  std::promise<wk::lib::Reply> answered;
  auto reply_future = answered.get_future();
  bool known = wk::lib::Dispatch(app, call.name, call.args,
                                 [&answered](const wk::lib::Reply& r) { answered.set_value(r); });
  if (!known) return wk::lib::ErrLine(wk::lib::NotFoundText(call.name), id);
  // Tasks answer from another thread; waiting here keeps the answers in call order.
  wk::lib::Reply reply = reply_future.get();
  if (!reply) return wk::lib::ErrLine(reply.error(), id);
  return wk::lib::OkLine(*reply, id);
}

}  // namespace

int main() {
  wk::platform::IgnoreBrokenPipes();
  auto secrets = wk::platform::MakeSystemSecretStore();
  wk::TaskRunner tasks(kTaskThreads);
  wk::kds::KdsService kds;
  wk::App app;
  app.secrets = secrets.get();
  app.tasks = &tasks;
  app.kds = &kds;
  if (wk::Status s = wk::lib::AppSetup(app); !s) {
    std::fprintf(stderr, "Wenu Kasse konnte nicht starten: %s\n", s.error().c_str());
    return 101;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    WriteLine(Handle(app, line));
  }
  // A display parked in a wait must not hold the exit.
  kds.Stop();
  return 0;
}
