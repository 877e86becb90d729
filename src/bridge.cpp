/*
 * Turns a message's text into a Call, dispatches it and hands back one line of JSON, with the
 * result under "ok" or the message under "err". Parsing and running are separate steps, so a parse
 * failure reaches the caller as a Result, not as a line.
 */
#include "bridge.h"

#include <atomic>
#include <memory>

#include "json.h"
#include "json_limits.h"

namespace wk::bridge {

Result<Call> ParseMessage(std::string_view text) {
  auto bounded = ParseBoundedJson(text);
  if (!bounded) return Fail(bounded.error());
  auto& message = *bounded;
  if (message.is_discarded()) return Fail("Nachricht ist kein JSON.");
  if (!message.is_object()) return Fail("Nachricht ist kein JSON-Objekt.");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return Fail("Feld \"cmd\" fehlt.");
  Call call;
  call.name = cmd->get<std::string>();
  auto args = message.find("args");
  // Missing or null arguments become an empty object; a value of another kind is passed on
  // unchanged.
  call.args = (args == message.end() || args->is_null()) ? args::In::object() : *args;
  return call;
}

// The result is inserted as it stands, so it must already be JSON text: 5 gives {"ok":5}.
std::string OkLine(const std::string& result_json) { return "{\"ok\":" + result_json + "}"; }

std::string ErrLine(const std::string& message) {
  return "{\"err\":" + DumpJson(Json(message)) + "}";
}

std::string ReplyLine(const lib::Reply& reply) {
  return reply ? OkLine(*reply) : ErrLine(reply.error());
}

void RunCommand(App& app, const Call& call, Answer answer) {
  // A second answer would settle nothing in the page; make sure it never goes out.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // exchange sets the flag and returns its old value in one step, so of two threads answering
  // together only one sees false. Copies of this lambda share the flag through the pointer.
  auto once = [answered, answer](std::string line) {
    if (!answered->exchange(true)) answer(std::move(line));
  };
  bool known = lib::Dispatch(app, call.name, call.args,
                             [once](const lib::Reply& reply) { once(ReplyLine(reply)); });
  if (!known) once(ErrLine(lib::NotFoundText(call.name)));
}

}  // namespace wk::bridge
