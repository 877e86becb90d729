#include "shell/bridge.h"

#include <atomic>
#include <memory>
#include <utility>

#include "base/json.h"

namespace wk::bridge {

Result<Call> ParseMessage(std::string_view text) { return lib::ReadMessage(text).call; }

std::string ReplyLine(const lib::Reply& reply) {
  return reply ? OkLine(*reply) : ErrLine(reply.error());
}

void RunCommand(App& app, Call call, Answer answer) {
  // A second answer would settle nothing in the page; make sure it never goes out.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto once = [answered, answer](std::string line) {
    if (!answered->exchange(true)) answer(std::move(line));
  };
  bool known = lib::Dispatch(app, call.name, std::move(call.args),
                             [once](const lib::Reply& reply) { once(ReplyLine(reply)); });
  if (!known) once(ErrLine(lib::NotFoundText(call.name)));
}

}  // namespace wk::bridge
