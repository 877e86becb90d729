#include "kitchen/server.h"

#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/task_runner.h"
#include "base/text.h"
#include "kitchen/connection.h"
#include "kitchen/origin.h"
#include "platform/data_dir.h"
#include "platform/files.h"
#include "platform/server_socket.h"
#include "platform/thread.h"
#include "store/db.h"

namespace wk::kds {
namespace {

constexpr char kText[] = "text/plain; charset=utf-8";
constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr char kNotFound[] = "nicht gefunden";
constexpr char kNotReady[] = "Kasse nicht bereit";
constexpr char kJson[] = "application/json";
// Kept for the requests: the displays woken by one change all come at once, and a
// connection opened anew costs more than the request's own read.
constexpr size_t kKeptConnections = 32;

using Bytes = std::shared_ptr<const std::string>;

// The body is shared, not copied: many displays fetch the same large list at once. A
// body that is worth it comes also compressed, made once for all who accept it.
struct Answer {
  int status = 200;
  Bytes body;
  std::string content_type = kText;
  Bytes gzip;  // none: sent as it is to everyone
};

Answer Make(int status, std::string body, std::string content_type) {
  return {status, std::make_shared<const std::string>(std::move(body)), std::move(content_type)};
}
Answer Plain(int status, std::string body) { return Make(status, std::move(body), kText); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The gzip form of `text`; none when zlib fails (the text is then sent as it is).
Bytes Gzip(const std::string& text, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return nullptr;
  out.resize(z.total_out);
  return std::make_shared<const std::string>(std::move(out));
}

// True when an Accept-Encoding value lets gzip through: "gzip" (or "x-gzip") with a
// weight above 0, or else "*" with one.
bool AcceptsGzip(std::string_view header) {
  std::optional<bool> gzip, any;
  while (!header.empty()) {
    size_t comma = header.find(',');
    std::string_view part = header.substr(0, comma);
    header = comma == std::string_view::npos ? "" : header.substr(comma + 1);
    size_t semi = part.find(';');
    std::string_view coding = Trim(part.substr(0, semi));
    bool allowed = true;
    while (semi != std::string_view::npos) {
      std::string_view params = part.substr(semi + 1);
      semi = params.find(';');
      std::string_view param = Trim(params.substr(0, semi));
      part = params;
      if (param.size() >= 2 && EqualsIgnoringAsciiCase(param.substr(0, 2), "q="))
        allowed = std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
    }
    if (EqualsIgnoringAsciiCase(coding, "gzip") || EqualsIgnoringAsciiCase(coding, "x-gzip"))
      gzip = allowed;
    else if (coding == "*")
      any = allowed;
  }
  return gzip ? *gzip : any.value_or(false);
}

// The page, with its compressed form made once.
const Answer& PageAnswer() {
  static const Answer* page = [] {
    auto* a = new Answer(Make(200, std::string(KdsPage()), kHtml));
    a->gzip = Gzip(*a->body, Z_BEST_COMPRESSION);
    return a;
  }();
  return *page;
}

// The ticket id of an advance target; anything but a signed 64-bit number is 0.
int64_t AdvanceId(std::string_view target) {
  while (target.starts_with("/api/tickets/")) target.remove_prefix(13);
  while (target.ends_with("/advance")) target.remove_suffix(8);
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
void SetSharedContent(httplib::Response& res, Bytes body, const std::string& content_type) {
  if (!body) body = std::make_shared<const std::string>();
  const size_t size = body->size();
  res.set_content_provider(size, content_type,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             constexpr size_t kPiece = 64 * 1024;
                             return sink.write(body->data() + offset, std::min(length, kPiece));
                           });
}

using platform::FileId;

// The file at the database's path, looked at without making the folder as opening does. A
// kept connection stays with its file when the data folder is replaced or removed under
// it, so the path must still lead to that file.
std::optional<FileId> DbFileId(const App& app) {
  auto dir = platform::AppDataDir(app.identifier);
  if (!dir) return std::nullopt;
  return platform::FileIdentity(*dir + "/" + db::kDbFileName);
}

// A connection with the file it was opened on; none when it cannot be opened.
struct Kept {
  sql::Db db;
  std::optional<FileId> file;
};
std::optional<Kept> OpenKept(const App& app) {
  auto db = db::OpenDb(app);
  if (!db) return std::nullopt;
  return Kept{std::move(*db), DbFileId(app)};
}
// True when the path still leads to the kept connection's file.
bool StillThere(const Kept& kept, const App& app) {
  return kept.file && DbFileId(app) == kept.file;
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
    Lease(ConnectionPool* pool, std::optional<Kept> kept) : pool_(pool), kept_(std::move(kept)) {}
    ~Lease() { GiveBack(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    explicit operator bool() const { return kept_.has_value(); }
    sql::Db& operator*() { return kept_->db; }
    void GiveBack() {
      if (kept_) pool_->Keep(std::move(*kept_));
      kept_.reset();
    }

   private:
    ConnectionPool* pool_;
    std::optional<Kept> kept_;
  };

  Lease Take() {
    const std::optional<FileId> file = DbFileId(app_);
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Kept on a file the path no longer leads to: the data folder was replaced or removed.
      std::erase_if(free_, [&](const Kept& k) { return !file || k.file != file; });
      if (!free_.empty()) {
        Kept kept = std::move(free_.back());
        free_.pop_back();
        return Lease(this, std::move(kept));
      }
    }
    return Lease(this, OpenKept(app_));
  }

 private:
  void Keep(Kept kept) {
    std::lock_guard<std::mutex> lock(mu_);
    if (kept.file && free_.size() < keep_) free_.push_back(std::move(kept));
  }

  const App& app_;
  const size_t keep_;
  std::mutex mu_;
  std::vector<Kept> free_;
};

// The ticket list's answer, shared by the requests instead of one read each, yet always
// holding every change made before the request came. One thread of its own reads, on a
// kept connection, so the memory a read takes stays with that one thread and is used
// again by the next read. A request that comes while a read is under way shares it when
// no change was counted since that read began (the counter is taken before its
// snapshot), else it takes the next read; so all displays woken by a change share one
// read, however fast the changes follow each other. A read first looks whether the last
// answer still holds: the change counter (a change in this process) and PRAGMA
// data_version (a commit by any other connection, another process such as wk-invoke
// included, which raises no counter here) unmoved, and no done ticket's minute run out
// since.
class SharedList {
 public:
  SharedList(const App& app, int nice) : app_(app) {
    reader_ = std::thread([this, nice] {
      platform::LowerThisThread(nice);
      ReadWhenAsked();
    });
  }
  ~SharedList() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    reader_.join();
  }
  SharedList(const SharedList&) = delete;
  SharedList& operator=(const SharedList&) = delete;

  Answer Get() {
    std::unique_lock<std::mutex> lock(mu_);
    const uint64_t needed =
        reading_ && reading_counter_ == ChangeCounter() ? started_ : started_ + 1;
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

 private:
  void ReadWhenAsked() {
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

  // Runs on the reader alone: the connection and the last list belong to it.
  Answer Read(uint64_t counter) {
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
    if (!read) return Plain(500, read.error());
    auto body = std::make_shared<const std::string>(KdsListJson(read->tickets));
    // Fast rather than small: it is made after every change, and even so it comes to a
    // small part of the list.
    Bytes gzip = Gzip(*body, Z_BEST_SPEED);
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

  const App& app_;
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

// Runs the displays' writes on a thread at the priority of the one that made the server,
// not on the lowered workers: a write holds the database's write lock, and a booking
// waits for that lock, so it must never be held by a thread that the scheduler puts
// behind everything else.
class WriteLane {
 public:
  // Runs `write` on the lane and returns its outcome.
  Status Run(const std::function<Status()>& write) {
    std::promise<Status> outcome;
    // The runner swallows what a task throws: hand it to the caller, whose handler
    // answers it, instead of leaving the caller waiting.
    runner_.Post({[&] {
                    try {
                      outcome.set_value(write());
                    } catch (...) {
                      outcome.set_exception(std::current_exception());
                    }
                  },
                  [&] { outcome.set_value(Fail("Server wird beendet.")); }});
    return outcome.get_future().get();
  }

 private:
  TaskRunner runner_{1, TaskRunner::AtEnd::kFinishQueued};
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
    if (!KdsIsEnabled(*db))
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
          res.set_content("Interner Fehler.", kText);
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
