#include "kitchen/server.h"

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "kitchen/answer.h"
#include "kitchen/connection.h"
#include "kitchen/connection_pool.h"
#include "kitchen/gzip.h"
#include "kitchen/http_text.h"
#include "kitchen/origin.h"
#include "kitchen/shared_list.h"
#include "kitchen/write_lane.h"
#include "platform/server_socket.h"
#include "platform/thread.h"

namespace wk::kds {
namespace {

constexpr char kNotFound[] = "nicht gefunden";
// Kept for the requests: the displays woken by one change all come at once, and a
// connection opened anew costs more than the request's own read.
constexpr size_t kKeptConnections = 32;

// The page, with its compressed form made once.
const Answer& PageAnswer() {
  static const Answer* page = [] {
    auto* a = new Answer(Make(200, std::string(KdsPage()), kHtml));
    a->gzip = Gzip(*a->body, GzipLevel::kSmallest);
    return a;
  }();
  return *page;
}

// Streams the shared body in pieces; the answer keeps it alive until it is sent.
void SetSharedContent(httplib::Response& res, Bytes body, const std::string& content_type) {
  if (!body) body = std::make_shared<const std::string>();
  const size_t size = body->size();
  res.set_content_provider(size, content_type,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             constexpr size_t kPiece = 64 * 1024;
                             return sink.write(body->data() + offset, std::min(length, kPiece));
                           });
}

}  // namespace

struct KdsServer::Impl {
  App app;
  ServerOptions options;
  GuardedServer http;
  int bound_port = -1;
  socket_t listen_socket = INVALID_SOCKET;
  ChangeWaiters waiters;
  ConnectionPool connections{app, kKeptConnections};
  std::unique_ptr<SharedList> list;  // made once the options are known
  std::unique_ptr<WriteLane> writes;

  Answer Wait(uint64_t awaited) {
    // The cap is taken before the wait: a refusal costs no worker beyond this answer.
    if (!waiters.Enter(options.max_waits)) return Plain(503, "Zu viele wartende Anzeigen.");
    uint64_t now = waiters.Wait(awaited, std::chrono::steady_clock::now() + options.wait_time);
    waiters.Leave();
    return Plain(200, std::to_string(now));
  }

  Answer Route(const httplib::Request& req) {
    const std::string& target = req.target;
    const bool page = target == "/" || target.starts_with("/?");
    // Only under one of the register's own names: a page elsewhere that reaches this
    // server through a rebound DNS name sends that name, and must read nothing.
    if (!IsOwnHost(req.get_header_value("Host"), options.names))
      return Plain(403, page ? "Nicht erlaubt: bitte eine Adresse aus den Kassen-Einstellungen "
                               "öffnen."
                             : "Nicht erlaubt.");
    // A page elsewhere may post here without a preflight; the display page itself always
    // sends its own origin.
    if (req.method == "POST" &&
        !PostOriginAllowed(req.get_header_value("Origin"), req.get_header_value("Host"),
                           req.has_header("Origin")))
      return Plain(403, "Nicht erlaubt.");
    // Decided on every request, whatever a shared answer holds.
    ConnectionPool::Lease db = connections.Take();
    if (!db) return Plain(503, kNotReady);
    const bool enabled = KdsIsEnabled(*db);
    if (const auto& damage = (*db).MetDamage()) LogDamage(*damage);
    if (!enabled)
      return Plain(403, "Das Küchendisplay ist in den Kassen-Einstellungen deaktiviert.");
    if (page) return PageAnswer();
    if (target.size() < 9) return Plain(404, kNotFound);
    if (target.starts_with("/api/wait")) {
      db.GiveBack();  // a wait holds no connection
      return Wait(AwaitedValue(target));
    }
    if (target == "/api/tickets") {
      db.GiveBack();  // the shared list reads on its own
      return list->Get();
    }
    if (req.method == "POST" && target.size() >= 13 && target.starts_with("/api/tickets/") &&
        target.ends_with("/advance")) {
      Status s = writes->Run([&] { return AdvanceKdsTicket(*db, AdvanceId(target)); });
      if (!s) LogDamage(s.error());
      return s ? Plain(200, "ok") : Plain(500, s.error());
    }
    return Plain(404, kNotFound);
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    Answer a;
    try {
      a = Route(req);
    } catch (...) {
      a = Plain(500, kInternalError);
    }
    res.status = a.status;
    Bytes body = std::move(a.body);
    if (a.gzip) {
      res.set_header("Vary", "Accept-Encoding");
      if (AcceptsGzip(req.get_header_value("Accept-Encoding"))) {
        res.set_header("Content-Encoding", "gzip");
        body = std::move(a.gzip);
      }
    }
    SetSharedContent(res, std::move(body), a.content_type);
  }

  void Configure() {
    // SO_REUSEADDR alone: restarts never fail on TIME_WAIT, and a second register on the
    // same machine gets "address in use" instead of a share of the requests.
    http.set_socket_options([this](socket_t sock) {
      platform::ReuseAddress(sock);
      listen_socket = sock;
    });
    http.set_worker_count(static_cast<size_t>(options.max_waits + options.other_workers),
                          options.nice);
    // Short time-outs, a whole-request deadline and few requests per connection keep slow
    // clients from holding the workers; idle ones wait apart and hold none.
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
          res.set_content(kInternalError, kText);
        });
  }
};

KdsServer::KdsServer(App app, ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->app = std::move(app);
  impl_->options = std::move(options);
  impl_->list = std::make_unique<SharedList>(impl_->app, impl_->options.nice);
  impl_->writes = std::make_unique<WriteLane>();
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
    // see dropped connection attempts, each retried only after a second.
    if (impl_->listen_socket != INVALID_SOCKET) platform::RaiseListenBacklog(impl_->listen_socket);
    return Ok();
  }
  int cause = errno;  // taken at once: the bind reports only a bool
  return Fail(cause ? std::strerror(cause) : "Adresse nicht nutzbar");
}

int KdsServer::port() const { return impl_->bound_port; }

Status KdsServer::Run() {
  platform::LowerThisThread(impl_->options.nice);  // the accepting thread: display work alone
  try {
    impl_->http.listen_after_bind();
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    return Fail("unbekannter Fehler");
  }
  if (const auto& failure = impl_->http.start_failure()) return Fail(*failure);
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
  auto thread = platform::StartThread("wk-kds-server", 0, [serving = server.get(), ended] {
    // Told however the body ends: the stop waits for it.
    struct Tell {
      std::shared_ptr<std::promise<void>> ended;
      ~Tell() { ended->set_value(); }
    } tell{ended};
    if (Status s = serving->Run(); !s) ReportStartFailure(s.error());
  });
  if (!thread) {
    ReportStartFailure(thread.error());
    return;
  }
  thread_ = std::move(*thread);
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

void KdsService::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!server_) return;
  running_.store(false);
  // Stopped again until it ends: a stop that comes before the thread serves is lost. The
  // server ends its clients' connections itself, so nothing a client does holds this
  // wait; only the server's own work (a list read or an advance under way) does.
  do {
    server_->Stop();
  } while (ended_future_.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
  thread_.join();
  // Its kept connections, the list's reader and the write lane end with it.
  server_.reset();
}

}  // namespace wk::kds
