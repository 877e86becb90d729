// The command layer: the command table, dispatch, the frame and the set-up step.
#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/app.h"
#include "base/json.h"
#include "base/result.h"
#include "commands/args.h"
#include "store/sql.h"

namespace wk::lib {

// A command's answer: its JSON text, or the rejection message.
using Reply = Result<std::string>;
using CommandFn = Reply (*)(App& app, args::Reader& in);

struct Command {
  std::string_view name;
  CommandFn fn;
  // Cloud commands run as tasks and answer later, from another thread.
  bool task;
};

// Every command, sorted by name.
std::span<const Command> Commands();
const Command* FindCommand(std::string_view name);

using Done = std::function<void(const Reply&)>;
// Runs one call. Answers through `done` exactly once: before returning for a synchronous
// command, later from a task thread for a cloud command. The arguments are released before
// the answer, so a caller that moves them in holds nothing of them once it is answered.
// False: no such command, and nothing was answered (the host then refuses with
// NotFoundText).
bool Dispatch(App& app, std::string_view name, args::In args, Done done);
std::string NotFoundText(std::string_view name);
// The answer of a cloud command that the closing register no longer runs.
inline constexpr char kShuttingDownText[] =
    "Die Kasse wird beendet — der Auftrag wurde nicht mehr ausgeführt.";
// Dispatches one known command; every library exception becomes the call's message.
void DispatchCommand(App& app, const Command& cmd, args::In args, Done done);

// The set-up step before the first command: database, schema, kitchen display, the
// host's kept connection. A database that cannot be opened because it is damaged is no
// failure: the damage is noted in `app.health`, and until RestoreAfterDamage succeeds
// every command but `restore_db` answers its message.
Status AppSetup(App& app);
// The restore of a database found damaged, at the start or by a command: the display and
// the kept connection close, the damaged files move aside, the backup comes in, and the
// rest of the start follows. None when no damage is noted: then the usual restore runs.
std::optional<Reply> RestoreAfterDamage(App& app, const std::string& path);

// Answer helpers.
inline Reply Answer(const Json& j) { return DumpJson(j); }
inline Reply AnswerNull() { return std::string("null"); }

// The connection of the frame below, opened out of line so that a command sees the
// database file's header only when it uses it itself.
Result<sql::Db> OpenForCommand(const App& app);

// The frame of every command that touches data: the first argument refusal answers
// the call before anything runs; then a fresh connection and the schema step, then `op`
// on that connection; the connection closes when the call ends.
template <class F>
Reply WithDb(App& app, const args::Reader& in, F&& op) {
  if (!in) return in.Refusal();
  auto db = OpenForCommand(app);
  if (!db) return Fail(db.error());
  Reply reply = op(*db);
  // Damage that a read took for "no value" is damage all the same: a status read from a
  // damaged file must not make the register look new.
  const auto& damage = db->MetDamage();
  if (damage && (reply || !sql::IsDamageText(reply.error()))) return Fail(*damage);
  return reply;
}

// Answers an operation's value as JSON (a record through its module's ToJson, a list
// element by element), or its message unchanged.
template <class T>
Reply AnswerOf(const Result<T>& r) {
  if (!r) return Fail(r.error());
  if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return Answer(Json(*r));
  } else if constexpr (requires { JsonList(*r); }) {
    return Answer(JsonList(*r));
  } else {
    return Answer(ToJson(*r));
  }
}

inline Reply AnswerOf(const Status& s) {
  if (!s) return Fail(s.error());
  return AnswerNull();
}

// The whole frame of a command that runs one operation and answers its result.
template <class F>
Reply Run(App& app, const args::Reader& in, F op) {
  return WithDb(app, in, [&](sql::Db& db) -> Reply { return AnswerOf(op(db)); });
}

}  // namespace wk::lib
