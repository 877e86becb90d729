#include <pthread.h>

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

}  // namespace wk::platform
