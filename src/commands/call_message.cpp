/*
 * Translates between the hosts' message text and calls: incoming text is parsed within bounds and
 * split into command name, arguments and id, and outgoing results or errors become one line of
 * JSON. The id is kept apart from the call so that a refusal can still be matched to its request.
 */
#include "commands/call_message.h"

#include "base/json.h"

namespace wk::lib {
namespace {

// Expects an object still lacking its closing brace: {"ok":5 with id 7 becomes {"ok":5,"id":7}.
// Invalid UTF-8 in the id is replaced, since a strict dump would throw.
std::string WithId(std::string head, const args::In* id) {
  if (id) head += ",\"id\":" + id->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return head + "}";
}

}  // namespace

Result<args::In> ParseBoundedJson(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return Fail(kTooLongText);
  JsonBound exceeded = JsonBound::kNone;
  auto value = ParseJsonWithinBounds<args::In>(text, &exceeded);
  if (exceeded == JsonBound::kDepth) return Fail(kTooDeepText);
  if (exceeded == JsonBound::kValues) return Fail(kTooManyText);
  return value;
}

Message ReadMessage(std::string_view text) {
  // Checks on the raw text (its size, its nesting) belong in this one parse, so that
  // both hosts get them.
  auto bounded = ParseBoundedJson(text);
  if (!bounded) return {std::nullopt, Fail(bounded.error())};
  auto& message = *bounded;
  if (message.is_discarded()) return {std::nullopt, Fail("Nachricht ist kein JSON.")};
  if (!message.is_object()) return {std::nullopt, Fail("Nachricht ist kein JSON-Objekt.")};
  std::optional<args::In> id;
  // Taken before the command is checked, so a message without "cmd" still returns its id.
  if (auto it = message.find("id"); it != message.end()) id = std::move(*it);
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return {id, Fail("Feld \"cmd\" fehlt.")};
  Call call;
  call.name = cmd->get<std::string>();
  auto args = message.find("args");
  // Absent and null arguments both become {}; other types pass unchanged.
  call.args = (args == message.end() || args->is_null()) ? args::In::object() : std::move(*args);
  return {std::move(id), std::move(call)};
}

// The result is inserted as it stands and must already be JSON text without line breaks.
std::string OkLine(const std::string& result_json, const args::In* id) {
  return WithId("{\"ok\":" + result_json, id);
}

std::string ErrLine(const std::string& message, const args::In* id) {
  return WithId("{\"err\":" + DumpJson(Json(message)), id);
}

}  // namespace wk::lib
