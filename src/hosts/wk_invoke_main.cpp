// wk-invoke: the register without a window, for scripts, tests and benchmarks.
// Reads one JSON call per line on standard input, {"cmd": ..., "args": ..., "id": ...},
// and writes one answer line per call, {"ok": ...} or {"err": "..."}, in call order.
#include <cstdio>
#include <future>
#include <iostream>
#include <string>

#include "app.h"
#include "kds_server.h"
#include "json.h"
#include "json_limits.h"
#include "lib.h"
#include "platform/printer_io.h"
#include "platform/secret_store.h"

namespace {

void WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string WithId(std::string head, const nlohmann::json* id) {
  if (id) head += ",\"id\":" + id->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return head + "}";
}

std::string ErrLine(const std::string& message, const nlohmann::json* id) {
  return WithId("{\"err\":" + wk::DumpJson(wk::Json(message)), id);
}

std::string Handle(wk::App& app, const std::string& line) {
  auto bounded = wk::ParseBoundedJson(line);
  if (!bounded) return ErrLine(bounded.error(), nullptr);
  auto& call = *bounded;
  if (call.is_discarded()) return ErrLine("Zeile ist kein JSON.", nullptr);
  if (!call.is_object()) return ErrLine("Zeile ist kein JSON-Objekt.", nullptr);
  const nlohmann::json* id = call.contains("id") ? &call["id"] : nullptr;
  auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) return ErrLine("Feld \"cmd\" fehlt.", id);
  nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();

  std::promise<wk::lib::Reply> answered;
  auto reply_future = answered.get_future();
  std::string name = cmd->get<std::string>();
  bool known = wk::lib::Dispatch(app, name, args,
                                 [&answered](const wk::lib::Reply& r) { answered.set_value(r); });
  if (!known) return ErrLine(wk::lib::NotFoundText(name), id);
  // Tasks answer from another thread; waiting here keeps the answers in call order.
  wk::lib::Reply reply = reply_future.get();
  if (!reply) return ErrLine(reply.error(), id);
  return WithId("{\"ok\":" + *reply, id);
}

}  // namespace

int main() {
  wk::platform::IgnoreBrokenPipes();
  auto secrets = wk::platform::MakeSystemSecretStore();
  wk::App app;
  app.secrets = secrets.get();
  app.start_kds = wk::kds::StartKdsServer;
  if (wk::Status s = wk::lib::AppSetup(app); !s) {
    std::fprintf(stderr, "Wenu Kasse konnte nicht starten: %s\n", s.error().c_str());
    return 101;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    WriteLine(Handle(app, line));
  }
  return 0;
}
