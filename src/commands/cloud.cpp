// Command functions of cloud sync and pairing; the cloud commands open their own
// connections, so that none is held while a request waits on the network.
#include "cloud/sync.h"
#include "commands/commands.h"

namespace wk::lib {

Reply CmdPair(App& app, args::Reader& in) {
  std::string code = in.Text("code");
  if (!in) return in.Refusal();
  return AnswerOf(sync::Pair(app, code));
}

Reply CmdSyncNow(App& app, args::Reader& in) {
  if (!in) return in.Refusal();
  return AnswerOf(sync::SyncNow(app));
}

Reply CmdPushPending(App& app, args::Reader& in) {
  if (!in) return in.Refusal();
  return AnswerOf(sync::PushPending(app));
}

Reply CmdUnpair(App& app, args::Reader& in) {
  if (!in) return in.Refusal();
  return AnswerOf(sync::Unpair(app));
}

}  // namespace wk::lib
