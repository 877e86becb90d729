#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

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
