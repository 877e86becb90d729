// The kitchen display server: the display page and its small API over HTTP.
#pragma once
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/app.h"
#include "base/result.h"
#include "kitchen/origin.h"
#include "kitchen/tickets.h"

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
  // Added to the niceness of the server's threads, which also run as batch work, so the
  // till's bookings go first; 0 leaves them as they are. The writes of the displays run
  // at the priority of the thread that made the server: a booking waits for their lock.
  int nice = 10;
  // Where the register's own domains are read for the Host rule.
  NameFiles names;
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
  // Ends Run(): releases every parked wait and ends every client's connection at once,
  // whatever the client is sending or reading.
  void Stop();
  // True once Run() serves.
  bool Serving() const;
  // Waits held at this moment.
  int HeldWaits() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The register's one kitchen display server, owned by the host: started by the set-up
// and by a settings save with the display on, stopped when the host ends.
class KdsService final : public KitchenDisplay {
 public:
  explicit KdsService(ServerOptions options = {});
  ~KdsService() override;  // stops
  KdsService(const KdsService&) = delete;
  KdsService& operator=(const KdsService&) = delete;

  // Binds before it returns, so the command that started it (and a settings read right
  // after) sees the outcome; a failed bind writes the standard-error line and leaves it
  // stopped for the next attempt. One start at a time: there is only ever one server.
  void Start(const App& app) override;
  bool Running() const override;
  // Stops the server: its parked waits are released, its clients' connections ended
  // (a request half sent or an answer not read included), its threads joined. When it
  // returns, none of the server's database connections is open and none of its threads
  // runs, so the database files may be moved; a Start afterwards serves again.
  void Stop() override;
  // The bound port while running, else -1.
  int port() const;
  // Waits held at this moment.
  int HeldWaits() const;

 private:
  ServerOptions options_;
  mutable std::mutex mu_;  // the starting guard; Start and Stop take turns
  std::atomic<bool> running_{false};
  std::unique_ptr<KdsServer> server_;
  std::thread thread_;
  std::shared_ptr<std::promise<void>> ended_;
  std::future<void> ended_future_;
};

// The display page, embedded at build time.
std::string_view KdsPage();

}  // namespace wk::kds
