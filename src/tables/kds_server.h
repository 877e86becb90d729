// The kitchen display server: the display page and its small API over HTTP.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/app.h"
#include "base/result.h"
#include "tables/kds.h"

namespace wk::kds {

struct ServerOptions {
  std::string host = "0.0.0.0";
  int port = kKdsPort;  // 0: any free port (tests)
  // How long a wait is held before it answers the awaited value.
  std::chrono::milliseconds wait_time{25000};
  // Waits held at once; more are refused at once, so the other requests keep workers.
  int max_waits = 64;
  // Workers for everything else: list, advance, page, refusals, slow or idle clients.
  int other_workers = 64;
  // A request's head and body must have arrived within this time (slow senders).
  std::chrono::milliseconds request_deadline{4000};
};

class KdsServer {
 public:
  explicit KdsServer(App app, ServerOptions options = {});
  ~KdsServer();
  KdsServer(const KdsServer&) = delete;
  KdsServer& operator=(const KdsServer&) = delete;

  // Binds the port; the failure is the system's cause text.
  Status Bind();
  // The bound port.
  int port() const;
  // Serves until Stop(); a failure to start its workers is the cause text.
  Status Run();
  void Stop();
  // True once Run() serves.
  bool Serving() const;
  // Waits held at this moment.
  int HeldWaits() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts the process's server on port 8420 on a thread of its own unless one runs.
void StartKdsServer(App& app);

// The display page, embedded at build time.
std::string_view KdsPage();

}  // namespace wk::kds
