#include "kitchen/shared_list.h"

#include <cstdio>
#include <exception>
#include <string>

#include "kitchen/gzip.h"
#include "kitchen/tickets.h"
#include "platform/thread.h"

namespace wk::kds {

SharedList::SharedList(const App& app, int nice)
    : app_(app), failed_(std::make_shared<const Answer>(Plain(500, kInternalError))) {
  auto reader = platform::StartThread("wk-kds-list", nice, [this] {
    // Our code does not throw, but what it calls may (an allocation, the library). The
    // reader must outlive that, not end as the thread's own catch would end it: a request
    // waits for it and would wait forever.
    for (;;) {
      try {
        ReadWhenAsked();
        return;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "KDS-Server: Ticketliste nicht gelesen: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "KDS-Server: Ticketliste nicht gelesen: unbekannter Fehler\n");
      }
      FailTheReadUnderWay();
    }
  });
  if (reader) {
    reader_ = std::move(*reader);
    return;
  }
  // Without a reader every list answers as a stopped one does.
  std::fprintf(stderr, "KDS-Server: Ticketliste nicht lesbar: %s\n", reader.error().c_str());
  stop_ = true;
}

SharedList::~SharedList() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (reader_.joinable()) reader_.join();
}

Answer SharedList::Get() {
  std::unique_lock<std::mutex> lock(mu_);
  const uint64_t needed = reading_ && reading_counter_ == ChangeCounter() ? started_ : started_ + 1;
  if (needed > wanted_) {
    wanted_ = needed;
    cv_.notify_all();
  }
  cv_.wait(lock, [&] { return finished_ >= needed || stop_; });
  if (finished_ < needed) return Plain(503, kNotReady);
  std::shared_ptr<const Answer> answer = answer_;
  lock.unlock();
  return *answer;
}

void SharedList::ReadWhenAsked() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || wanted_ > started_; });
    if (stop_) return;
    reading_ = true;
    reading_counter_ = ChangeCounter();
    const uint64_t counter = reading_counter_;
    const uint64_t read = ++started_;
    lock.unlock();
    auto answer = std::make_shared<const Answer>(Read(counter));
    lock.lock();
    answer_ = std::move(answer);
    finished_ = read;
    reading_ = false;
    cv_.notify_all();
  }
}

void SharedList::FailTheReadUnderWay() {
  // Nothing of the last read is trusted: the next one opens and reads anew.
  kept_.reset();
  body_.reset();
  gzip_.reset();
  std::lock_guard<std::mutex> lock(mu_);
  if (reading_) {
    answer_ = failed_;
    finished_ = started_;
    reading_ = false;
  }
  cv_.notify_all();
}

Answer SharedList::Read(uint64_t counter) {
  if (kept_ && !StillThere(*kept_, app_)) {
    kept_.reset();
    body_.reset();
  }
  if (!kept_) {
    kept_ = OpenKept(app_);
    if (!kept_) return Plain(503, kNotReady);
  }
  sql::Db& db = kept_->db;
  auto version = sql::QueryInt(db, "PRAGMA data_version");
  auto now = std::chrono::system_clock::now();
  if (body_ && version && *version == version_ && counter == counter_ &&
      (!expires_ || now < *expires_))
    return {200, body_, kJson, gzip_};
  body_.reset();
  gzip_.reset();
  auto read = ReadKdsTicketList(db, now);
  if (!read) {
    LogDamage(read.error());
    return Plain(500, read.error());
  }
  auto body = std::make_shared<const std::string>(KdsListJson(read->tickets));
  // Fast rather than small: it is made after every change, and even so it comes to a
  // small part of the list.
  Bytes gzip = Gzip(*body, GzipLevel::kFastest);
  // Without the version nothing tells whether another connection wrote: not kept.
  if (version) {
    body_ = body;
    gzip_ = gzip;
    counter_ = counter;
    version_ = *version;
    expires_ = read->first_drop;
  }
  return {200, std::move(body), kJson, std::move(gzip)};
}

}  // namespace wk::kds
