// The ticket list's answer, shared by the display server's requests instead of one read
// each, yet always holding every change made before the request came.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/app.h"
#include "kitchen/answer.h"
#include "kitchen/connection_pool.h"

namespace wk::kds {

// One thread of its own reads, on a kept connection, so the memory a read takes stays with
// that one thread and is used again by the next read. A request that comes while a read
// is under way shares it when no change was counted since that read began (the counter is
// taken before its snapshot), else it takes the next read; so all displays woken by a
// change share one read, however fast the changes follow each other. A read first looks
// whether the last answer still holds: the change counter (a change in this process) and
// PRAGMA data_version (a commit by any other connection, another process such as
// wk-invoke included, which raises no counter here) unmoved, and no done ticket's minute
// run out since.
class SharedList {
 public:
  // The reader runs with `nice` added (see platform::LowerThisThread).
  SharedList(const App& app, int nice);
  ~SharedList();
  SharedList(const SharedList&) = delete;
  SharedList& operator=(const SharedList&) = delete;

  // The list as it stands after every change made before the call; 503 once the list
  // stops, 500 when the read failed.
  Answer Get();

 private:
  // The reader's thread: reads whenever a request wants a newer list than the last.
  void ReadWhenAsked();
  // What the reader does when a read threw: the requests waiting for it get an error, and
  // the next read starts afresh.
  void FailTheReadUnderWay();
  // Runs on the reader alone: the connection and the last list belong to it.
  Answer Read(uint64_t counter);

  const App& app_;
  // Made before any read: answering a failed read must not fail as well.
  const std::shared_ptr<const Answer> failed_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool reading_ = false;
  uint64_t reading_counter_ = 0;  // the counter as the read under way began
  uint64_t wanted_ = 0;           // the read the requests wait for
  uint64_t started_ = 0;          // reads started so far
  uint64_t finished_ = 0;         // the read whose answer `answer_` is
  std::shared_ptr<const Answer> answer_;
  // The reader's own state.
  std::optional<Kept> kept_;
  Bytes body_;
  Bytes gzip_;
  uint64_t counter_ = 0;
  int64_t version_ = -1;
  std::optional<std::chrono::system_clock::time_point> expires_;
  std::thread reader_;
};

}  // namespace wk::kds
