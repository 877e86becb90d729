#include "tables/kds_server.h"

#include <httplib.h>
#include <malloc.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/text.h"
#include "store/db.h"
#include "tables/kds_connection.h"
#include "tables/kds_origin.h"

namespace wk::kds {
namespace {

constexpr char kText[] = "text/plain; charset=utf-8";
constexpr char kNotFound[] = "nicht gefunden";
constexpr char kNotReady[] = "Kasse nicht bereit";
constexpr char kJson[] = "application/json";
// Kept for the requests: a few displays and the kitchen's taps rarely need more at once.
constexpr size_t kKeptConnections = 4;

// The body is shared, not copied: many displays fetch the same large list at once.
struct Answer {
  int status = 200;
  std::shared_ptr<const std::string> body;
  std::string content_type = kText;
};

Answer Make(int status, std::string body, std::string content_type) {
  return {status, std::make_shared<const std::string>(std::move(body)), std::move(content_type)};
}
Answer Plain(int status, std::string body) { return Make(status, std::move(body), kText); }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The ticket id of an advance target; anything but a signed 64-bit number is 0.
int64_t AdvanceId(std::string_view target) {
  while (StartsWith(target, "/api/tickets/")) target.remove_prefix(13);
  while (EndsWith(target, "/advance")) target.remove_suffix(8);
  return ParseCounter(target).value_or(0);
}

// The awaited counter: the text after the first "v=" up to the next "v="; optional "+",
// then digits within 64 bits; anything else is 0.
uint64_t AwaitedValue(std::string_view target) {
  size_t at = target.find("v=");
  if (at == std::string_view::npos) return 0;
  std::string_view piece = target.substr(at + 2);
  piece = piece.substr(0, piece.find("v="));
  return ParseUnsignedCounter(piece).value_or(0);
}

// Streams the shared body in pieces; the answer keeps it alive until it is sent.
void SetSharedContent(httplib::Response& res, std::shared_ptr<const std::string> body,
                      const std::string& content_type) {
  if (!body) body = std::make_shared<const std::string>();
  const size_t size = body->size();
  res.set_content_provider(size, content_type,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             constexpr size_t kPiece = 64 * 1024;
                             return sink.write(body->data() + offset, std::min(length, kPiece));
                           });
}

// Connections kept for the requests instead of one opened per request. They are opened
// without SQLite's own mutex, so each serves one request at a time: leased, then given
// back.
class ConnectionPool {
 public:
  ConnectionPool(const App& app, size_t keep) : app_(app), keep_(keep) {}

  // A leased connection; none when none can be opened.
  class Lease {
   public:
    Lease(ConnectionPool* pool, std::optional<sql::Db> db) : pool_(pool), db_(std::move(db)) {}
    ~Lease() { GiveBack(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    explicit operator bool() const { return db_.has_value(); }
    sql::Db& operator*() { return *db_; }
    void GiveBack() {
      if (db_) pool_->Keep(std::move(*db_));
      db_.reset();
    }

   private:
    ConnectionPool* pool_;
    std::optional<sql::Db> db_;
  };

  Lease Take() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!free_.empty()) {
        sql::Db db = std::move(free_.back());
        free_.pop_back();
        return Lease(this, std::move(db));
      }
    }
    auto db = db::OpenDb(app_);
    if (!db) return Lease(this, std::nullopt);
    return Lease(this, std::move(*db));
  }

 private:
  void Keep(sql::Db db) {
    std::lock_guard<std::mutex> lock(mu_);
    if (free_.size() < keep_) free_.push_back(std::move(db));
  }

  const App& app_;
  const size_t keep_;
  std::mutex mu_;
  std::vector<sql::Db> free_;
};

// The ticket list's answer, shared by the requests instead of one read each, yet always
// what a fresh read would give. One read runs at a time on a kept connection; a request
// takes the answer of the first read that starts after it came, so all displays woken by
// a change share one read, however fast the changes follow each other. A read first
// looks whether the last answer still holds: the change counter (a change in this
// process) and PRAGMA data_version (a commit by any other connection, another process
// such as wk-invoke included, which raises no counter here) unmoved, and no done
// ticket's minute run out since.
class SharedList {
 public:
  explicit SharedList(const App& app) : app_(app) {}

  Answer Get() {
    std::unique_lock<std::mutex> lock(mu_);
    const uint64_t came_after = started_;
    while (!(finished_ > came_after && answer_)) {
      if (reading_) {
        cv_.wait(lock);
        continue;
      }
      reading_ = true;
      const uint64_t read = ++started_;
      lock.unlock();
      bool built = false;
      auto answer = std::make_shared<const Answer>(Read(built));
      // A read's rows are many times the answer and were freed on whichever worker built
      // them; the allocator keeps such memory per thread, so without this the register
      // grows with every worker that once built a large list.
      if (built) malloc_trim(0);
      lock.lock();
      answer_ = std::move(answer);
      finished_ = read;
      reading_ = false;
      cv_.notify_all();
    }
    std::shared_ptr<const Answer> answer = answer_;
    lock.unlock();
    return *answer;
  }

 private:
  // Runs alone: the connection and the last list belong to the one read under way.
  Answer Read(bool& built) {
    if (!db_) {
      auto db = db::OpenDb(app_);
      if (!db) return Plain(503, kNotReady);
      db_ = std::move(*db);
    }
    uint64_t counter = ChangeCounter();  // before the list: a raise during it reads again
    auto version = sql::QueryInt(*db_, "PRAGMA data_version");
    auto now = std::chrono::system_clock::now();
    if (body_ && version && *version == version_ && counter == counter_ &&
        (!expires_ || now < *expires_))
      return {200, body_, kJson};
    body_.reset();
    auto read = ReadKdsTicketList(*db_, now);
    if (!read) return Plain(500, read.error());
    built = true;
    auto body = std::make_shared<const std::string>(KdsListJson(read->tickets));
    // Without the version nothing tells whether another connection wrote: not kept.
    if (version) {
      body_ = body;
      counter_ = counter;
      version_ = *version;
      expires_ = read->first_drop;
    }
    return {200, std::move(body), kJson};
  }

  const App& app_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool reading_ = false;
  uint64_t started_ = 0;   // reads started so far
  uint64_t finished_ = 0;  // the read whose answer `answer_` is
  std::shared_ptr<const Answer> answer_;
  // The read's own state, touched only by the one read under way.
  std::optional<sql::Db> db_;
  std::shared_ptr<const std::string> body_;
  uint64_t counter_ = 0;
  int64_t version_ = -1;
  std::optional<std::chrono::system_clock::time_point> expires_;
};

}  // namespace

struct KdsServer::Impl {
  App app;
  ServerOptions options;
  GuardedServer http;
  int bound_port = -1;
  socket_t listen_socket = INVALID_SOCKET;
  ChangeWaiters waiters;
  ConnectionPool connections{app, kKeptConnections};
  SharedList list{app};

  Answer Wait(uint64_t awaited) {
    // The cap is taken before the wait: a refusal costs no worker beyond this answer.
    if (!waiters.Enter(options.max_waits)) return Plain(503, "Zu viele wartende Anzeigen.");
    uint64_t now = waiters.Wait(awaited, std::chrono::steady_clock::now() + options.wait_time);
    waiters.Leave();
    return Plain(200, std::to_string(now));
  }

  Answer Route(const httplib::Request& req) {
    const std::string& target = req.target;
    // A page elsewhere on the LAN may post here without a preflight; the display page
    // itself always sends its own origin.
    if (req.method == "POST" &&
        !PostOriginAllowed(req.get_header_value("Origin"), req.get_header_value("Host"),
                           req.has_header("Origin")))
      return Plain(403, "Nicht erlaubt.");
    // Decided on every request, whatever a shared answer holds.
    ConnectionPool::Lease db = connections.Take();
    if (!db) return Plain(503, kNotReady);
    if (!KdsIsEnabled(*db))
      return Plain(403, "Das Küchendisplay ist in den Kassen-Einstellungen deaktiviert.");
    if (target == "/" || StartsWith(target, "/?"))
      return Make(200, std::string(KdsPage()), "text/html; charset=utf-8");
    if (target.size() < 9) return Plain(404, kNotFound);
    if (StartsWith(target, "/api/wait")) {
      db.GiveBack();  // a wait holds no connection
      return Wait(AwaitedValue(target));
    }
    if (target == "/api/tickets") {
      db.GiveBack();  // the shared list reads on its own
      return list.Get();
    }
    if (req.method == "POST" && target.size() >= 13 && StartsWith(target, "/api/tickets/") &&
        EndsWith(target, "/advance")) {
      Status s = AdvanceKdsTicket(*db, AdvanceId(target));
      return s ? Plain(200, "ok") : Plain(500, s.error());
    }
    return Plain(404, kNotFound);
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    Answer a;
    try {
      a = Route(req);
    } catch (...) {
      a = Plain(500, "Interner Fehler.");
    }
    res.status = a.status;
    SetSharedContent(res, std::move(a.body), a.content_type);
  }

  void Configure() {
    // SO_REUSEADDR alone: restarts never fail on TIME_WAIT, and a second register on the
    // same machine gets "address in use" instead of a share of the requests.
    http.set_socket_options([this](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listen_socket = sock;
    });
    http.set_worker_count(static_cast<size_t>(options.max_waits + options.other_workers));
    // A worker belongs to a connection while it lives: short time-outs, a whole-request
    // deadline and few requests per connection keep idle and slow clients from holding them.
    http.set_request_deadline(options.request_deadline);
    http.set_read_timeout(2, 0);
    http.set_write_timeout(2, 0);
    http.set_keep_alive_timeout(2);
    http.set_keep_alive_max_count(8);
    http.set_payload_max_length(4096);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    // Every target reaches the handler, which routes on the raw target alone.
    const std::string any = "[\\s\\S]*";
    http.Get(any, handler);
    http.Post(any, handler);
    http.Put(any, handler);
    http.Patch(any, handler);
    http.Delete(any, handler);
    http.Options(any, handler);
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          res.status = 500;
          res.set_content("Interner Fehler.", kText);
        });
  }
};

KdsServer::KdsServer(App app, ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->app = std::move(app);
  impl_->options = std::move(options);
  impl_->Configure();
}

KdsServer::~KdsServer() { Stop(); }

Status KdsServer::Bind() {
  errno = 0;
  bool bound = false;
  if (impl_->options.port == 0) {
    impl_->bound_port = impl_->http.bind_to_any_port(impl_->options.host);
    bound = impl_->bound_port > 0;
  } else {
    bound = impl_->http.bind_to_port(impl_->options.host, impl_->options.port);
    if (bound) impl_->bound_port = impl_->options.port;
  }
  if (bound) {
    // The library listens with a backlog of 5: a burst of displays and browsers would
    // see dropped connection attempts, each retried only after a second. Linux lets a
    // second listen() on the bound socket raise it.
    if (impl_->listen_socket != INVALID_SOCKET) listen(impl_->listen_socket, SOMAXCONN);
    return Ok();
  }
  int cause = errno;  // taken at once: the bind reports only a bool
  return Fail(cause ? std::strerror(cause) : "Adresse nicht nutzbar");
}

int KdsServer::port() const { return impl_->bound_port; }

Status KdsServer::Run() {
  try {
    impl_->http.listen_after_bind();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

bool KdsServer::Serving() const { return impl_->http.is_running(); }

int KdsServer::HeldWaits() const { return impl_->waiters.Held(); }

void KdsServer::Stop() {
  impl_->waiters.Close();
  impl_->http.stop();
}

namespace {

void ReportStartFailure(const std::string& cause) {
  std::fprintf(stderr, "KDS-Server konnte nicht starten: %s\n", cause.c_str());
}

}  // namespace

KdsService::KdsService(ServerOptions options) : options_(std::move(options)) {}

KdsService::~KdsService() { Stop(); }

void KdsService::Start(const App& app) {
  std::lock_guard<std::mutex> lock(mu_);
  if (server_) return;  // one runs, or ended for another reason than its bind
  auto server = std::make_unique<KdsServer>(app, options_);
  if (Status s = server->Bind(); !s) {
    ReportStartFailure(s.error());
    return;
  }
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> ended_future = ended->get_future();
  try {
    thread_ = std::thread([serving = server.get(), ended] {
      if (Status s = serving->Run(); !s) ReportStartFailure(s.error());
      ended->set_value();
    });
  } catch (const std::exception& e) {
    ReportStartFailure(e.what());
    return;
  }
  server_ = std::move(server);
  ended_future_ = std::move(ended_future);
  running_.store(true);
}

bool KdsService::Running() const { return running_.load(); }

int KdsService::port() const {
  std::lock_guard<std::mutex> lock(mu_);
  return server_ ? server_->port() : -1;
}

int KdsService::HeldWaits() const {
  std::lock_guard<std::mutex> lock(mu_);
  return server_ ? server_->HeldWaits() : 0;
}

void KdsService::Stop(std::chrono::milliseconds grace) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!server_) return;
  running_.store(false);
  auto deadline = std::chrono::steady_clock::now() + grace;
  bool ended = false;
  // Stopped again until it ends: a stop that comes before the thread serves is lost.
  do {
    server_->Stop();
    ended = ended_future_.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
  } while (!ended && std::chrono::steady_clock::now() < deadline);
  if (ended) {
    thread_.join();
    server_.reset();
    return;
  }
  // Its thread still uses the server: both are left to the process end.
  thread_.detach();
  (void)server_.release();
}

}  // namespace wk::kds
