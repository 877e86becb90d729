#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

#include "base/os_error.h"
#include "platform/thread.h"

namespace wk::platform {
namespace {

struct Start {
  const char* name;
  std::function<void()>* body;
};

void* Entry(void* arg) {
  auto* start = static_cast<Start*>(arg);
  pthread_setname_np(pthread_self(), start->name);
  (*start->body)();
  return nullptr;
}

}  // namespace

Status RunOnJoinedThread(const char* name, size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return Fail(OsErrorText(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  Start start{name, &body};
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, Entry, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Fail(OsErrorText(rc));
  pthread_join(thread, nullptr);
  return Ok();
}

Result<std::thread> StartThread(std::string name, int nice, std::function<void()> body) {
  // Linux refuses a longer name instead of cutting it.
  if (name.size() > 15) name.resize(15);
  try {
    return std::thread([name = std::move(name), nice, body = std::move(body)] {
      pthread_setname_np(pthread_self(), name.c_str());
      LowerThisThread(nice);
      try {
        body();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Thread %s beendet: %s\n", name.c_str(), e.what());
      } catch (...) {
        std::fprintf(stderr, "Thread %s beendet: unbekannter Fehler\n", name.c_str());
      }
    });
  } catch (const std::system_error& e) {
    return Fail(OsErrorText(e.code().value()));
  } catch (...) {  // the thread's state could not be allocated
    return Fail("Thread nicht startbar");
  }
}

void LowerThisThread(int nice) {
  if (nice <= 0) return;
  sched_param none{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
  // Added to the process's own niceness (its main thread's), not to this thread's: a
  // worker starts with the niceness of the thread that made it, which may already be
  // lowered, and two steps of +10 would put it at the bottom (19).
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()),
              getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())) + nice);
}

}  // namespace wk::platform
