// Feeds arbitrary bytes, read as JSON, to the argument readers and the dispatcher.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "commands/args.h"
#include "commands/call_message.h"
#include "commands/lib.h"
#include "platform/secret_store_fake.h"

namespace {

// Commands that write files at a path from their arguments, print, or reach the
// network stay out: the fuzzer must not scribble over the machine.
const std::set<std::string_view> kSkipped = {
    "backup_db",
    "restore_db",
    "export_menu_csv",
    "import_menu_csv",
    "set_logo",
    "set_printer",
    "print_receipt",
    "retry_prints",
    "test_print",
    "open_drawer",
    "close_shift",
    "x_report",
    "order_proposal_print",
    "job_driver_note_print",
    "save_settings",
};

wk::App& TheApp() {
  static wk::platform::FakeSecretStore secrets;
  static wk::App app = [] {
    char tmpl[] = "/tmp/wk-fuzz-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", dir ? dir : "/tmp", 1);
    wk::App a;
    a.secrets = &secrets;
    (void)wk::lib::AppSetup(a);
    return a;
  }();
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  wk::App& app = TheApp();
  auto commands = wk::lib::Commands();
  const auto& cmd = commands[data[0] % commands.size()];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The hosts refuse deep or huge messages before they become values; so does this.
  auto bounded = wk::lib::ParseBoundedJson(text);
  if (!bounded) return 0;
  auto args = std::move(*bounded);
  if (args.is_discarded()) args = nlohmann::json(std::string(text));

  // Every reader kind on every key of the input.
  wk::args::Reader in(cmd.name, args);
  if (args.is_object()) {
    for (const auto& [key, value] : args.items()) {
      wk::args::Reader r(cmd.name, args);
      (void)r.Text(key);
      (void)r.OptInt(key);
      (void)r.Real(key);
      (void)r.Bool(key);
      (void)r.OptText(key);
      (void)wk::args::AsTextList(value);
      if (!r) (void)r.Refusal();
    }
  }

  if (cmd.task || kSkipped.count(cmd.name)) return 0;
  int answers = 0;
  wk::lib::DispatchCommand(app, cmd, args, [&answers](const wk::lib::Reply& reply) {
    ++answers;
    if (reply) (void)nlohmann::json::parse(*reply);  // every body is valid JSON
  });
  if (answers != 1) __builtin_trap();  // every call gets exactly one answer
  return 0;
}
