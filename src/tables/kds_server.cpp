#include "tables/kds_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <semaphore>
#include <thread>

#include "sales/pos.h"
#include "store/db.h"
#include "tables/kds_connection.h"
#include "tables/kds_origin.h"

namespace wk::kds {
namespace {

constexpr char kText[] = "text/plain; charset=utf-8";
constexpr char kNotFound[] = "nicht gefunden";
constexpr int kListBuilds = 2;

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
  return pos::ParseCounter(target).value_or(0);
}

// The awaited counter: the text after the first "v=" up to the next "v="; optional "+",
// then digits within 64 bits; anything else is 0.
uint64_t AwaitedValue(std::string_view target) {
  size_t at = target.find("v=");
  if (at == std::string_view::npos) return 0;
  std::string_view piece = target.substr(at + 2);
  piece = piece.substr(0, piece.find("v="));
  if (StartsWith(piece, "+")) piece.remove_prefix(1);
  if (piece.empty()) return 0;
  uint64_t n = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return 0;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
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

}  // namespace

struct KdsServer::Impl {
  App app;
  ServerOptions options;
  GuardedServer http;
  int bound_port = -1;
  socket_t listen_socket = INVALID_SOCKET;
  std::atomic<int> waits{0};
  std::atomic<bool> stopping{false};
  // A list being built holds many times its answer's size: displays that all wake on the
  // same change take turns instead of each building theirs at once.
  std::counting_semaphore<64> list_builds{kListBuilds};

  Answer List(sql::Db& db) {
    struct Turn {
      std::counting_semaphore<64>& gate;
      explicit Turn(std::counting_semaphore<64>& g) : gate(g) { gate.acquire(); }
      ~Turn() { gate.release(); }
    } turn(list_builds);
    auto list = KdsTicketList(db);
    if (!list) return Plain(500, list.error());
    return Make(200, DumpJson(JsonList(*list)), "application/json");
  }

  Answer Wait(uint64_t awaited) {
    // The cap is taken before the wait: a refusal costs no worker beyond this answer.
    if (waits.fetch_add(1) >= options.max_waits) {
      waits.fetch_sub(1);
      return Plain(503, "Zu viele wartende Anzeigen.");
    }
    auto deadline = std::chrono::steady_clock::now() + options.wait_time;
    uint64_t now = WaitForChange(awaited, deadline, [this] { return stopping.load(); });
    waits.fetch_sub(1);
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
    auto db = db::OpenDb(app);
    if (!db) return Plain(503, "Kasse nicht bereit");
    if (!KdsIsEnabled(*db))
      return Plain(403, "Das Küchendisplay ist in den Kassen-Einstellungen deaktiviert.");
    if (target == "/" || StartsWith(target, "/?"))
      return Make(200, std::string(KdsPage()), "text/html; charset=utf-8");
    if (target.size() < 9) return Plain(404, kNotFound);
    if (StartsWith(target, "/api/wait")) {
      *db = sql::Db();  // a wait holds no connection
      return Wait(AwaitedValue(target));
    }
    if (target == "/api/tickets") return List(*db);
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

int KdsServer::HeldWaits() const { return impl_->waits.load(); }

void KdsServer::Stop() {
  impl_->stopping.store(true);
  WakeAllWaiters();
  impl_->http.stop();
}

void StartKdsServer(App& app) {
  if (MarkServerStarting()) return;
  auto report = [](const std::string& cause) {
    std::fprintf(stderr, "KDS-Server konnte nicht starten: %s\n", cause.c_str());
  };
  try {
    std::thread([app, report]() {
      KdsServer server(app);
      if (Status s = server.Bind(); !s) {
        report(s.error());
        ClearServerRunning();
        return;
      }
      if (Status s = server.Run(); !s) report(s.error());
    }).detach();
  } catch (const std::exception& e) {
    report(e.what());
    ClearServerRunning();
  }
}

}  // namespace wk::kds
