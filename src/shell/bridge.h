// The page's calls as the window receives them: one JSON text {"cmd": ..., "args": {...}}
// per call, answered with exactly one line, {"ok": <result>} or {"err": "<message>"},
// the same lines wk-invoke writes.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "base/app.h"
#include "base/result.h"
#include "commands/args.h"
#include "commands/call_message.h"
#include "commands/lib.h"

namespace wk::bridge {

using lib::Call;
using lib::ErrLine;
using lib::OkLine;

// Reads one message of the page (the same reading as wk-invoke's); the refusal text when
// it is not a call.
Result<Call> ParseMessage(std::string_view text);
// The line for a command's reply.
std::string ReplyLine(const lib::Reply& reply);

using Answer = std::function<void(std::string line)>;
// Runs one of the register's commands through the dispatcher. `answer` gets its line
// exactly once: before returning for a synchronous command or an unknown name, later
// from the task's thread for a cloud command; the call's arguments are released by then.
void RunCommand(App& app, Call call, Answer answer);

}  // namespace wk::bridge
