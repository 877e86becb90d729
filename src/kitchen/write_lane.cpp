#include "kitchen/write_lane.h"

#include <exception>
#include <future>

namespace wk::kds {

Status WriteLane::Run(const std::function<Status()>& write) {
  std::promise<Status> outcome;
  // The runner swallows what a task throws: hand it to the caller, whose handler answers
  // it, instead of leaving the caller waiting.
  runner_.Post({[&] {
                  try {
                    outcome.set_value(write());
                  } catch (...) {
                    outcome.set_exception(std::current_exception());
                  }
                },
                [&] { outcome.set_value(Fail("Server wird beendet.")); }});
  return outcome.get_future().get();
}

}  // namespace wk::kds
