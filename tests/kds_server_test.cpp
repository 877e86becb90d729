// The kitchen display server over a real socket on 127.0.0.1, bound to a free port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "kitchen/connection.h"
#include "kitchen/server.h"
#include "kitchen/tickets.h"
#include "platform/net.h"
#include "platform/process_limits.h"
#include "sales/pos.h"
#include "store/db.h"
#include "store/settings.h"
#include "support/http_get.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

using Clock = std::chrono::steady_clock;

struct Reply {
  int status = 0;
  std::string content_type;
  std::string body;
  std::string head;
  // The value of a header; "-" when it is missing.
  std::string Header(const std::string& name) const {
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "-";
    size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

// Devices on loopback: each address stands for one (the server caps connections by address).
constexpr uint32_t kLoopback = INADDR_LOOPBACK;  // 127.0.0.1
constexpr uint32_t Device(int n) {
  return kLoopback + 9 + static_cast<uint32_t>(n);
}  // 127.0.0.10 on

int Connect(int port, uint32_t from = kLoopback) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the raw bytes and reads until the server closes.
std::string Exchange(int port, const std::string& raw, int timeout_s = 10,
                     uint32_t from = kLoopback) {
  int fd = Connect(port, from);
  if (fd < 0) return "";
  timeval tv{timeout_s, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

Reply Parse(const std::string& raw) {
  Reply r;
  size_t head_end = raw.find("\r\n\r\n");
  if (raw.size() < 12 || head_end == std::string::npos) return r;
  r.status = std::stoi(raw.substr(9, 3));
  std::string head = raw.substr(0, head_end);
  r.head = head + "\r\n";
  size_t ct = head.find("\r\nContent-Type: ");
  if (ct != std::string::npos) {
    size_t start = ct + 16;
    r.content_type = head.substr(start, head.find("\r\n", start) - start);
  }
  r.body = raw.substr(head_end + 4);
  return r;
}

std::string Gunzip(const std::string& bytes) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(broken gzip)";
}

std::string WaitRequest(const std::string& seen) {
  return "GET /api/wait?v=" + seen + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

Reply Request(int port, const std::string& method, const std::string& target,
              const std::string& headers = "") {
  // As browsers send them: a body length on every request but GET and HEAD.
  std::string length = method == "GET" || method == "HEAD" ? "" : "Content-Length: 0\r\n";
  return Parse(Exchange(port, method + " " + target +
                                  " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                  "\r\nConnection: close\r\n" + length + headers + "\r\n"));
}

class KdsServerTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("schnitzel", "Schnitzel", 1200);
    Meta("kds_enabled", "1");
  }
  void TearDown() override {
    StopServer();
    SaleTest::TearDown();
  }
  void StartServer(kds::ServerOptions options) {
    options.host = "127.0.0.1";
    options.port = 0;
    server_ = std::make_unique<kds::KdsServer>(app_, options);
    ASSERT_TRUE(server_->Bind());
    runner_ = std::thread([this] { (void)server_->Run(); });
    while (!server_->Serving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void StopServer() {
    if (!server_) return;
    server_->Stop();
    runner_.join();
    server_.reset();
  }
  int port() const { return server_->port(); }
  std::string Counter() { return std::to_string(kds::ChangeCounter()); }

  std::unique_ptr<kds::KdsServer> server_;
  std::thread runner_;
};

constexpr char kText[] = "text/plain; charset=utf-8";
constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr char kJson[] = "application/json";

TEST_F(KdsServerTest, RoutesOnTheRawTarget) {
  StartServer({});
  ASSERT_TRUE(kds::CreateKdsTickets(db_, "Tisch <b>1</b>", {{"Suppe", std::nullopt, 2, 1}}));
  std::string list =
      R"([{"id":1,"source":"Tisch <b>1</b>","created_at":")" +
      Rows("SELECT created_at FROM kds_tickets") +
      R"(","status":"new","station":"kueche","items":[{"name":"Suppe","qty":2,"course":1}]}])";
  const std::string page(kds::KdsPage());
  const struct {
    std::string method;
    std::string target;
    int status;
    std::string type;
    std::string body;  // "#": the counter
  } kCases[] = {
      {"GET", "/", 200, kHtml, page},
      {"GET", "/?station=bar", 200, kHtml, page},
      {"POST", "/?x", 200, kHtml, page},
      {"GET", "/index.html", 404, kText, "nicht gefunden"},
      {"GET", "/favicon.ico", 404, kText, "nicht gefunden"},
      {"GET", "/api", 404, kText, "nicht gefunden"},
      {"GET", "//", 404, kText, "nicht gefunden"},
      {"GET", "/api/tickets", 200, kJson, list},
      {"POST", "/api/tickets", 200, kJson, list},
      {"DELETE", "/api/tickets", 200, kJson, list},
      {"GET", "/api/tickets?x=1", 404, kText, "nicht gefunden"},
      {"GET", "/api/tickets/", 404, kText, "nicht gefunden"},
      {"GET", "/api/ticket%73", 404, kText, "nicht gefunden"},
      {"GET", "/api/tickets/1/advance", 404, kText, "nicht gefunden"},
      {"PUT", "/api/tickets/1/advance", 404, kText, "nicht gefunden"},
      {"GET", "/api/wait", 200, kText, "#"},
      {"GET", "/api/wait?v=0", 200, kText, "#"},
      {"GET", "/api/wait?v=5&x=1", 200, kText, "#"},
      {"GET", "/api/wait?v=99999999999999999999", 200, kText, "#"},
      {"GET", "/api/waiting?v=-1", 200, kText, "#"},
      {"GET", "/%2e%2e/%2e%2e/etc/passwd", 404, kText, "nicht gefunden"},
      {"GET", "http://example.com/", 404, kText, "nicht gefunden"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Reply r = Request(port(), c.method, c.target);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(r.body, c.body == "#" ? Counter() : c.body);
  }
}

TEST_F(KdsServerTest, AdvanceTakesTheIdBetweenPrefixAndSuffix) {
  StartServer({});
  ASSERT_TRUE(kds::CreateKdsTickets(db_, "A", {{"x", std::nullopt, 1, 1}}));
  const struct {
    std::string target;
    std::string status;  // of ticket 1 afterwards
  } kCases[] = {{"/api/tickets/abc/advance", "new"},
                {"/api/tickets/%31/advance", "new"},
                {"/api/tickets/1/advance", "working"},
                {"/api/tickets//api/tickets/+1/advance/advance", "done"},
                {"/api/tickets//advance", "done"},
                {"/api/tickets/99999999999999999999/advance", "done"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    uint64_t before = kds::ChangeCounter();
    Reply r = Request(port(), "POST", c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok");
    EXPECT_EQ(kds::ChangeCounter(), before + 1);
    EXPECT_EQ(Rows("SELECT status FROM kds_tickets WHERE id = 1"), c.status);
  }
}

TEST_F(KdsServerTest, AnswersBeforeRouting) {
  StartServer({});
  Meta("kds_enabled", "0");
  for (const char* target : {"/", "/api/tickets", "/api/wait?v=3", "/nope"}) {
    Reply r = Request(port(), "GET", target);
    EXPECT_EQ(r.status, 403) << target;
    EXPECT_EQ(r.content_type, kText);
    EXPECT_EQ(r.body, "Das Küchendisplay ist in den Kassen-Einstellungen deaktiviert.");
  }
  Meta("kds_enabled", "1");
  EXPECT_EQ(Request(port(), "GET", "/api/tickets").status, 200);  // no restart needed
  StopServer();

  // A data folder that cannot be made: every target, the page included, is 503.
  ASSERT_TRUE(db_.Exec("SELECT 1"));
  std::FILE* f = std::fopen(dir_.File("blocked").c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  app_.identifier = "blocked/kasse";
  StartServer({});
  for (const char* target : {"/", "/api/tickets", "/api/wait?v=0"}) {
    Reply r = Request(port(), "GET", target);
    EXPECT_EQ(r.status, 503) << target;
    EXPECT_EQ(r.body, "Kasse nicht bereit");
  }
}

// Every request must name the register as its Host, as every real display does: a
// page elsewhere that reaches the server through a rebound DNS name sends that name.
TEST_F(KdsServerTest, EveryRequestMustNameTheRegister) {
  const std::string name = platform::HostName();
  ASSERT_FALSE(name.empty());
  const std::string short_name = name.substr(0, name.find('.'));
  kds::ServerOptions options;
  options.names.resolver = dir_.File("resolv.conf");
  options.names.hosts = dir_.File("hosts");
  std::ofstream(options.names.resolver)
      << "# from the router\nnameserver 192.168.178.1\ndomain fritz.box\nsearch corp.example "
         "home.example\n";
  std::ofstream(options.names.hosts)
      << "127.0.0.1 localhost\n127.0.1.1 " << short_name << ".example.org " << short_name << "\n";
  StartServer(options);
  const std::string p = ":" + std::to_string(port());
  std::string adapter;
  for (const std::string& a : platform::InterfaceAddresses())
    if (!platform::IsLoopbackAddress(a))
      adapter = a.find(':') == std::string::npos ? a : "[" + a + "]";
  const struct {
    std::string host;  // "(none)": no Host header at all
    bool allowed;
  } kCases[] = {
      {"localhost" + p, true},
      {"LocalHost", true},
      {"127.0.0.1" + p, true},
      {"127.1.2.3", true},
      {"[::1]" + p, true},
      {short_name + p, true},
      {short_name + ".local" + p, true},
      {short_name + ".fritz.box" + p, true},     // the resolver's domain
      {short_name + ".home.example" + p, true},  // its search line
      {short_name + ".example.org", true},       // the host table's full name
      {short_name + ".lan" + p, true},
      {short_name + ".home.arpa", true},
      {short_name + ".internal" + p, true},
      {short_name + ".lan.", false},
      {"evil.example", false},
      {"kasse.evil.example", false},
      {short_name + ".evil.example", false},
      {"other.lan", false},
      {short_name + "x", false},
      {"192.0.2.1" + p, false},
      {short_name + p + "x", false},
      {"", false},
      {"(none)", false},
  };
  std::vector<std::pair<std::string, bool>> hosts;
  for (const auto& c : kCases) hosts.emplace_back(c.host, c.allowed);
  if (!adapter.empty()) hosts.emplace_back(adapter + p, true);
  const std::string page(kds::KdsPage());
  for (const auto& [host, allowed] : hosts) {
    const std::string host_line = host == "(none)" ? "" : "Host: " + host + "\r\n";
    for (std::string target : {"/", "/api/tickets", "/api/wait?v=0", "advance"}) {
      SCOPED_TRACE(host + " " + target);
      const bool post = target == "advance";
      uint64_t before = kds::ChangeCounter();
      Reply r = Parse(Exchange(port(), (post ? "POST /api/tickets/0/advance" : "GET " + target) +
                                           " HTTP/1.1\r\n" + host_line + "Connection: close\r\n" +
                                           (post ? "Content-Length: 0\r\n" : "") + "\r\n"));
      if (allowed) {
        EXPECT_EQ(r.status, 200);
        if (target == "/") {
          EXPECT_EQ(r.body, page);
        }
        if (post) {
          EXPECT_EQ(r.body, "ok");
        }
      } else {
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.content_type, kText);
        EXPECT_EQ(r.body, target == "/" ? "Nicht erlaubt: bitte eine Adresse aus den "
                                          "Kassen-Einstellungen öffnen."
                                        : "Nicht erlaubt.");
      }
      if (post) {
        EXPECT_EQ(kds::ChangeCounter(), before + (allowed ? 1 : 0));
      }
    }
  }
}

TEST_F(KdsServerTest, APostFromAnotherOriginIsRefused) {
  StartServer({});
  const std::string p = ":" + std::to_string(port());
  const std::string name = platform::HostName();
  const struct {
    std::string host;
    std::string origin;  // "": none sent
    bool allowed;
  } kCases[] = {
      {"127.0.0.1" + p, "", true},  // not from a page
      {"127.0.0.1" + p, "http://127.0.0.1" + p, true},
      {"localhost" + p, "http://localhost" + p, true},
      {"[::1]" + p, "http://[::1]" + p, true},
      {name + p, "http://" + name + p, true},
      {name + ".local" + p, "http://" + name + ".local" + p, true},
      // A rebound name: Host and Origin agree, but the name is not the register's.
      {"x" + p, "http://x" + p, false},
      {"evil.example", "http://evil.example", false},
      {"127.0.0.1" + p, "http://evil.example", false},
      {"127.0.0.1" + p, "null", false},
      {"127.0.0.1" + p, "https://127.0.0.1" + p, false},
      {"127.0.0.1" + p, "http://localhost" + p, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host + " / " + c.origin);
    uint64_t before = kds::ChangeCounter();
    std::string origin = c.origin.empty() ? "" : "Origin: " + c.origin + "\r\n";
    Reply r =
        Parse(Exchange(port(), "POST /api/tickets/0/advance HTTP/1.1\r\nHost: " + c.host + "\r\n" +
                                   origin + "Connection: close\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(r.status, c.allowed ? 200 : 403);
    EXPECT_EQ(r.body, c.allowed ? "ok" : "Nicht erlaubt.");
    EXPECT_EQ(kds::ChangeCounter(), before + (c.allowed ? 1 : 0));
  }
}

// The list and the page go compressed exactly to those who accept gzip, and say that
// the answer depends on it, so no cache hands one form to the other.
TEST_F(KdsServerTest, ListAndPageAreGzippedOnlyForThoseWhoAcceptIt) {
  StartServer({});
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(
        kds::CreateKdsTickets(db_, "Tisch " + std::to_string(i),
                              {{"Suppe", std::nullopt, 2, 1}, {"Bier", std::nullopt, 1, 2}}));
  const struct {
    std::string accept;  // "(none)": no Accept-Encoding
    bool gzip;
  } kCases[] = {
      {"(none)", false},
      {"gzip", true},
      {"gzip, deflate, br", true},
      {"GZip;Q=0.5", true},
      {"x-gzip", true},
      {"*", true},
      {"", false},
      {"identity", false},
      {"deflate, br", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"*, gzip;q=0", false},
      {"*;q=0", false},
      {"br;q=1, *;q=0.1", true},
  };
  for (std::string target : {"/", "/api/tickets"}) {
    const std::string plain = Request(port(), "GET", target).body;
    ASSERT_GT(plain.size(), 1000u);
    for (const auto& c : kCases) {
      SCOPED_TRACE(target + " with " + c.accept);
      Reply r = Request(port(), "GET", target,
                        c.accept == "(none)" ? "" : "Accept-Encoding: " + c.accept + "\r\n");
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.Header("Vary"), "Accept-Encoding");
      EXPECT_EQ(r.Header("Content-Encoding"), c.gzip ? "gzip" : "-");
      EXPECT_EQ(c.gzip ? Gunzip(r.body) : r.body, plain);
      if (c.gzip) {
        EXPECT_LT(r.body.size(), plain.size() / 2);
      }
    }
  }
  // Short texts go as they are.
  Reply wait = Request(port(), "GET", "/api/wait?v=0", "Accept-Encoding: gzip\r\n");
  EXPECT_EQ(wait.Header("Content-Encoding"), "-");
  EXPECT_EQ(wait.body, Counter());
}

// A data folder replaced or removed while the register runs is noticed by the next
// request, although the server keeps its connections and the last list.
TEST_F(KdsServerTest, AReplacedOrRemovedDataFolderIsNoticed) {
  namespace fs = std::filesystem;
  StartServer({});
  ASSERT_TRUE(kds::CreateKdsTickets(db_, "Alt", {{"x", std::nullopt, 1, 1}}));
  auto list = [&] { return Request(port(), "GET", "/api/tickets"); };
  ASSERT_NE(list().body.find("Alt"), std::string::npos);
  EXPECT_EQ(Request(port(), "GET", "/").status, 200);

  // Replaced by another register's folder.
  const fs::path folder = fs::path(DbFile()).parent_path();
  fs::rename(folder, folder.string() + ".old");
  {
    fs::create_directories(folder);
    auto other = db::OpenWithSchema(DbFile());
    ASSERT_TRUE(other);
    ASSERT_TRUE(db::MetaSet(*other, "kds_enabled", "1"));
    ASSERT_TRUE(kds::CreateKdsTickets(*other, "Neu", {{"y", std::nullopt, 1, 1}}));
  }
  Reply replaced = list();
  EXPECT_EQ(replaced.status, 200);
  EXPECT_EQ(replaced.body.find("Alt"), std::string::npos);
  EXPECT_NE(replaced.body.find("Neu"), std::string::npos);

  // Replaced by a file: nothing can be opened, not even for the page.
  fs::remove_all(folder);
  std::ofstream(folder.string()) << "kein Ordner";
  for (const char* target : {"/", "/api/tickets", "/api/wait?v=0", "/api/tickets/1/advance"}) {
    Reply r = Request(port(), std::string(target).ends_with("advance") ? "POST" : "GET", target);
    EXPECT_EQ(r.status, 503) << target;
    EXPECT_EQ(r.body, "Kasse nicht bereit") << target;
  }

  // Removed: opened anew as at the start, an empty register whose display is off.
  fs::remove(folder);
  EXPECT_EQ(list().status, 403);
  EXPECT_TRUE(fs::exists(DbFile()));
}

// A damaged page that the display's reads meet: the display answers its failure and logs
// it, but leaves the register's state to the register's own commands.
TEST_F(KdsServerTest, DamageItsReadsMeetIsOnlyLogged) {
  ASSERT_TRUE(kds::CreateKdsTickets(db_, "Tisch 1", {{"Suppe", std::nullopt, 1, 1}}));
  ASSERT_TRUE(db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  auto size = sql::QueryInt(db_, "PRAGMA page_size");
  auto page = sql::QueryInt(db_, "SELECT rootpage FROM sqlite_master WHERE name = 'kds_tickets'");
  ASSERT_TRUE(size && page);
  {
    std::fstream f(DbFile(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((*page - 1) * *size);
    const std::string noise(static_cast<size_t>(*size), static_cast<char>(0xa5));
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    ASSERT_TRUE(f.good());
  }
  StartServer({});
  testing::internal::CaptureStderr();
  Reply list = Request(port(), "GET", "/api/tickets");
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(list.status, 500);
  EXPECT_NE(list.body.find(sql::kDamagedText), std::string::npos) << list.body;
  EXPECT_NE(logged.find(std::string("KDS-Server: ") + sql::kDamagedText), std::string::npos)
      << logged;
  EXPECT_FALSE(app_.health->Damage());
}

// Sends `head`, then `filler` again and again until the server answers or closes, or
// 64 MB are sent; the answer's status (0: closed without one) and the bytes sent.
std::pair<int, size_t> Flood(int port, const std::string& head, const std::string& filler) {
  int fd = Connect(port);
  if (fd < 0) return {-1, 0};
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  (void)send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  size_t sent = 0;
  while (sent < (64u << 20)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) break;  // an answer, or the server let go
    ssize_t n = send(fd, filler.data(), filler.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return {Parse(out).status, sent};
}

TEST_F(KdsServerTest, EndlessBodiesAndHeadsAreCutOffEarly) {
  StartServer({});
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'b') + "\r\n";
  const std::string post = "POST /api/tickets/1/advance HTTP/1.1\r\nHost: x\r\n";
  const struct {
    std::string name;
    std::string head;
    std::string filler;
    int status;  // 0: closed without an answer
  } kCases[] = {
      {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n", chunk, 411},
      {"too long", post + "Content-Length: 100000000\r\n\r\n", std::string(0x10000, 'b'), 413},
      {"bad length", post + "Content-Length: 1e9\r\n\r\n", std::string(0x10000, 'b'), 400},
      {"endless request line", "GET /", std::string(0x10000, 'a'), 0},
      {"endless headers", "GET /api/tickets HTTP/1.1\r\n",
       "X-A: " + std::string(4000, 'a') + "\r\n", 400},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto [status, sent] = Flood(port(), c.head, c.filler);
    EXPECT_EQ(status, c.status);
    EXPECT_LT(sent, 8u << 20);  // refused early, not read to the end
  }
  EXPECT_EQ(Request(port(), "GET", "/api/tickets").status, 200);
}

TEST_F(KdsServerTest, SlowSendersLeaveTheDisplaysAnswered) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  setrlimit(RLIMIT_NOFILE, &files);
  StartServer({});  // the real workers and deadline
  // 400 clients on ten devices that send one more byte of an endless header every 300
  // ms: each stays within the time allowed between bytes for ever. Each device keeps 16,
  // 160 in all: more than the workers, so the deadline is what frees them.
  std::vector<int> slow;
  for (int i = 0; i < 400; ++i) {
    int fd = Connect(port(), Device(i % 10));
    ASSERT_GE(fd, 0);
    const std::string start = "GET /api/tickets HTTP/1.1\r\nX-Slow: ";
    (void)send(fd, start.data(), start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (int fd : slow) (void)send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  std::vector<std::future<Reply>> displays;
  for (int i = 0; i < 3; ++i)
    displays.push_back(std::async(std::launch::async, [&] {
      return Parse(Exchange(
          port(), "GET /api/tickets HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 60,
          Device(10)));
    }));
  // Bounded only to catch a hang: unguarded, the slow clients hold every worker for ever.
  int answered = 0;
  for (auto& d : displays)
    if (d.wait_for(std::chrono::seconds(60)) == std::future_status::ready && d.get().status == 200)
      ++answered;
  EXPECT_EQ(answered, 3);
  done = true;
  trickle.join();
  for (int fd : slow) close(fd);
}

// One device holds at most 16 connections: the next is closed at once, unanswered, while
// another device is served; once its connections end, the device is served again.
TEST_F(KdsServerTest, OneAddressHoldsAtMostSixteenConnections) {
  kds::ServerOptions options;
  options.wait_time = std::chrono::minutes(10);  // only a change ends the waits
  StartServer(options);
  const std::string list =
      "GET /api/tickets HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::string seen = Counter();
  std::vector<std::future<Reply>> held;
  for (size_t i = 0; i < kds::kMaxConnectionsPerPeer; ++i)
    held.push_back(std::async(std::launch::async, [&] {
      return Parse(Exchange(port(), WaitRequest(seen), 600, Device(0)));
    }));
  for (int i = 0; i < 6000 && server_->HeldWaits() < 16; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server_->HeldWaits(), 16);
  for (const std::string& request : {list, WaitRequest("0")}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(Exchange(port(), request, 60, Device(0)), "");
    EXPECT_EQ(Parse(Exchange(port(), request, 60, Device(1))).status, 200);
  }
  kds::RaiseChangeCounter();
  for (auto& h : held) EXPECT_EQ(h.get().status, 200);
  EXPECT_EQ(Parse(Exchange(port(), list, 60, Device(0))).status, 200);
}

// The till's bookings open database files while more idle connections reach the display
// than the process may hold files: the server runs in a child process with the
// desktop's usual hard limit of 1,024 (its soft limit raised to that at start, as the
// programs do), and the connections come from many devices, so their own cap is not
// what stops them.
TEST_F(KdsServerTest, BookingsAnswerWithMoreIdleConnectionsThanFilesAllowed) {
  constexpr int kIdle = 1200;
  platform::RaiseOpenFileLimit();
  rlimit own{};
  getrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_cur < kIdle + 256) GTEST_SKIP() << "this test needs more open files";
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(up[0]);
    close(down[1]);
    rlimit files{256, 1024};
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(2);
    platform::RaiseOpenFileLimit();
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur != 1024) _exit(3);
    kds::ServerOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    kds::KdsServer server(app_, options);
    if (!server.Bind()) _exit(4);
    std::thread runner([&] { (void)server.Run(); });
    int bound = server.port();
    if (write(up[1], &bound, sizeof bound) != sizeof bound) _exit(5);
    char go = 0;
    if (read(down[0], &go, 1) != 1) _exit(6);
    // Each booking on a connection of its own, as each command of the till opens one.
    std::string outcome;
    for (int i = 0; i < 10; ++i) {
      auto db = db::OpenDb(app_);
      auto booked = db ? pos::BookSale(*db, {{"schnitzel", 1, {}, 1}}, Paid({Cash(1200)}))
                       : Result<pos::OrderSummary>(Fail(db.error()));
      outcome += booked ? "ok\n" : booked.error() + "\n";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    (void)write(up[1], outcome.data(), outcome.size());
    server.Stop();
    runner.join();
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  int bound = 0;
  ASSERT_EQ(read(up[0], &bound, sizeof bound), static_cast<ssize_t>(sizeof bound));
  std::vector<pollfd> idle;
  for (int i = 0; i < kIdle; ++i) {
    int fd = Connect(bound, Device(i % 100));  // 12 from each device
    if (fd < 0) break;
    idle.push_back({fd, POLLIN, 0});
  }
  EXPECT_EQ(idle.size(), static_cast<size_t>(kIdle));
  // The server takes connections in their order: once a last one is answered or closed,
  // it has taken all of them. Bounded only against a hang.
  Exchange(bound, "GET /api/tickets HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 120,
           Device(100));
  // As a flood does: a connection the server ends is made again at once, so the
  // bookings meet as many as the server will take.
  std::atomic<bool> booked{false};
  std::thread flood([&] {
    while (!booked) {
      if (poll(idle.data(), idle.size(), 10) <= 0) continue;
      for (size_t i = 0; i < idle.size(); ++i) {
        if (idle[i].revents == 0) continue;
        close(idle[i].fd);
        idle[i].fd = Connect(bound, Device(static_cast<int>(i % 100)));
      }
    }
  });
  ASSERT_EQ(write(down[1], "g", 1), 1);
  std::string outcome;
  char buf[512];
  for (ssize_t n; (n = read(up[0], buf, sizeof buf)) > 0;)
    outcome.append(buf, static_cast<size_t>(n));
  booked = true;
  flood.join();
  std::string all_booked;
  for (int i = 0; i < 10; ++i) all_booked += "ok\n";
  EXPECT_EQ(outcome, all_booked);
  for (const pollfd& p : idle) close(p.fd);
  int status = -1;
  // Bounded only against a hang.
  for (int i = 0; i < 1200 && waitpid(child, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (status == -1) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(up[0]);
  close(down[1]);
}

TEST_F(KdsServerTest, HostileRequestsGetShortAnswers) {
  StartServer({});
  EXPECT_EQ(
      Parse(Exchange(port(), "BREW / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")).status,
      400);
  EXPECT_EQ(Parse(Exchange(port(), "GARBAGE\r\n\r\n")).status, 400);
  std::string big(8000, 'x');
  Reply r = Parse(Exchange(
      port(), "POST /api/tickets HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(big.size()) + "\r\n\r\n" + big));
  EXPECT_EQ(r.status, 413);
  // Two lengths that differ leave the body's end to whoever reads it; the same one twice
  // is one length.
  const std::string post =
      "POST /api/tickets/0/advance HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  r = Parse(Exchange(port(), post + "Content-Length: 0\r\nContent-Length: 5\r\n\r\nGET /"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "Ungültige Längenangabe.");
  r = Parse(Exchange(port(), post + "Content-Length: 0\r\ncontent-length: 0\r\n\r\n"));
  EXPECT_EQ(r.status, 200);
  // A head may take 8 KB a line and 16 KB in all, as the README states.
  const std::string get = "GET /api/tickets HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  const std::string line = "X-A: " + std::string(6000, 'a') + "\r\n";
  EXPECT_EQ(Parse(Exchange(port(), get + line + line + "\r\n")).status, 200);
  EXPECT_EQ(Parse(Exchange(port(), get + "X-A: " + std::string(9000, 'a') + "\r\n\r\n")).status,
            400);
  // A client that says nothing is dropped after the read time-out, not held forever.
  int idle = Connect(port());
  auto start = Clock::now();
  char c;
  timeval tv{10, 0};
  setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  EXPECT_LE(recv(idle, &c, 1, 0), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  close(idle);
}

TEST_F(KdsServerTest, AWaitWakesOnABookingAndTimesOut) {
  kds::ServerOptions options;
  // Only the booking can end this wait in time; a hang shows as the time-out.
  options.wait_time = std::chrono::seconds(120);
  StartServer(options);
  std::string seen = Counter();
  auto woken = std::async(std::launch::async,
                          [&] { return Parse(Exchange(port(), WaitRequest(seen), 300)); });
  for (int i = 0; i < 6000 && server_->HeldWaits() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server_->HeldWaits(), 1);
  ASSERT_TRUE(Book({{"schnitzel", 1, {}, 1}}, Paid({Cash(1200)})));
  ASSERT_EQ(woken.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(woken.get().body, std::to_string(std::stoull(seen) + 1));  // woken, not timed out

  // No change: the awaited value once the wait time is over, and not before.
  StopServer();
  options.wait_time = std::chrono::milliseconds(1000);
  StartServer(options);
  auto start = Clock::now();
  Reply quiet = Request(port(), "GET", "/api/wait?v=" + Counter());
  EXPECT_EQ(quiet.status, 200);
  EXPECT_EQ(quiet.body, Counter());
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
}

// The niceness of each thread of this process, read from /proc.
std::vector<int> ThreadNiceness() {
  std::vector<int> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    // After the thread's name in brackets come the state (field 3) and so on: nice is 19.
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19) out.push_back(std::stoi(field));
    }
  }
  return out;
}

TEST_F(KdsServerTest, TheDisplayThreadsAreLoweredOnceNotTwice) {
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (base + 10 > 19) GTEST_SKIP() << "the test itself runs at niceness " << base;
  kds::ServerOptions options;  // lowered by 10
  options.max_waits = 2;
  options.other_workers = 2;
  StartServer(options);
  // The list's reader, the accepting thread, four workers and the idle connections'
  // waiter, each lowering itself as it starts; the last five are made by the accepting
  // thread, which is lowered already. Lowered twice they would end at 19, never here.
  const long kLowered = 7;
  std::vector<int> nice = ThreadNiceness();
  for (int i = 0; i < 6000 && std::count(nice.begin(), nice.end(), base + 10) < kLowered; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    nice = ThreadNiceness();
  }
  EXPECT_EQ(std::count(nice.begin(), nice.end(), base + 10), kLowered);
  EXPECT_EQ(*std::max_element(nice.begin(), nice.end()), base + 10);
}

TEST_F(KdsServerTest, WaitsAboveTheCapAreRefusedAtOnce) {
  kds::ServerOptions options;
  options.max_waits = 2;
  options.wait_time = std::chrono::seconds(20);
  StartServer(options);
  std::string seen = Counter();
  std::vector<std::future<Reply>> parked;
  for (int i = 0; i < 2; ++i)
    parked.push_back(std::async(std::launch::async,
                                [&] { return Request(port(), "GET", "/api/wait?v=" + seen); }));
  // Both held before the third asks, however slowly the machine runs.
  for (int i = 0; i < 1000 && server_->HeldWaits() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server_->HeldWaits(), 2);
  auto start = Clock::now();
  Reply refused = Request(port(), "GET", "/api/wait?v=" + seen);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));  // at once, not after the 20 s wait
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.content_type, kText);
  EXPECT_EQ(refused.body, "Zu viele wartende Anzeigen.");
  // The list still answers while the waits are parked.
  EXPECT_EQ(Request(port(), "GET", "/api/tickets").status, 200);
  kds::RaiseChangeCounter();
  for (auto& p : parked) EXPECT_EQ(p.get().status, 200);
  // Released waits free their places.
  EXPECT_EQ(Request(port(), "GET", "/api/wait?v=0").status, 200);
}

TEST_F(KdsServerTest, ASecondServerOnThePortGetsAddressInUse) {
  StartServer({});
  kds::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = port();
  kds::KdsServer second(app_, options);
  auto bound = second.Bind();
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error(), "Address already in use");
  // A restart on the same port never fails on connections in TIME_WAIT.
  Request(port(), "GET", "/api/tickets");
  int same = port();
  StopServer();
  kds::KdsServer again(app_, options);
  EXPECT_TRUE(again.Bind()) << "port " << same;
}

// The list's answer is shared between requests, yet always what a fresh read gives: a
// write by another connection that raises no counter here (as another process does)
// and a done ticket's minute running out both show at the next request.
TEST_F(KdsServerTest, TheSharedListFollowsEveryChange) {
  StartServer({});
  auto sources = [&] {
    Reply r = Request(port(), "GET", "/api/tickets");
    EXPECT_EQ(r.status, 200) << r.body;
    std::string out;
    for (const auto& t : nlohmann::json::parse(r.body, nullptr, false))
      out += t.value("source", "?") + "/" + t.value("status", "?") + " ";
    return out;
  };
  EXPECT_EQ(sources(), "");
  uint64_t counter = kds::ChangeCounter();
  ASSERT_TRUE(kds::CreateKdsTickets(db_, "A", {{"x", std::nullopt, 1, 1}}));  // no raise
  EXPECT_EQ(sources(), "A/new ");
  // Done 50 seconds ago: listed now, gone once its minute has run out (the list asked
  // again until then; bounded only against a hang).
  Sql("INSERT INTO kds_tickets (source, created_at, status, done_at) VALUES ('B', 'c', 'done', '" +
      FormatUtc(std::chrono::system_clock::now() - std::chrono::seconds(50)) + "')");
  EXPECT_EQ(sources(), "A/new B/done ");
  std::string later = sources();
  for (auto until = Clock::now() + std::chrono::seconds(120);
       later != "A/new " && Clock::now() < until; later = sources())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(later, "A/new ");
  EXPECT_EQ(kds::ChangeCounter(), counter);  // nothing of this went through the counter
  // An advance through the server itself.
  EXPECT_EQ(Request(port(), "POST", "/api/tickets/1/advance").body, "ok");
  EXPECT_EQ(sources(), "A/working ");
  // The switch is still decided per request, whatever answer is shared.
  Meta("kds_enabled", "0");
  EXPECT_EQ(Request(port(), "GET", "/api/tickets").status, 403);
  Meta("kds_enabled", "1");
  EXPECT_EQ(sources(), "A/working ");
}

// Many displays woken by one change all get the list, and each gets the whole of it.
TEST_F(KdsServerTest, ManyDisplaysListingAtOnceGetTheSameWholeList) {
  StartServer({});
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(kds::CreateKdsTickets(db_, "T" + std::to_string(i), {{"x", std::nullopt, 1, 1}}));
  std::vector<std::future<Reply>> lists;
  for (int i = 0; i < 16; ++i)
    lists.push_back(
        std::async(std::launch::async, [&] { return Request(port(), "GET", "/api/tickets"); }));
  std::string first;
  for (auto& l : lists) {
    Reply r = l.get();
    EXPECT_EQ(r.status, 200);
    auto parsed = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(parsed.is_array());
    EXPECT_EQ(parsed.size(), 40u);
    if (first.empty()) first = r.body;
    EXPECT_EQ(r.body, first);
  }
}

// Stops the service. A stop that hangs ends the test binary: nothing else could end it.
void StopWithin(kds::KdsService& service, std::chrono::seconds bound) {
  auto stopped = std::async(std::launch::async, [&] { service.Stop(); });
  if (stopped.wait_for(bound) == std::future_status::ready) return;
  std::fprintf(stderr, "the display's stop still runs after %lld s\n",
               static_cast<long long>(bound.count()));
  std::_Exit(1);
}

// The host's server: bound before the start returns, one only, and stopped at the end
// with a display parked in its wait.
TEST_F(KdsServerTest, TheServiceBindsInItsStartAndStopsWithAParkedDisplay) {
  kds::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.wait_time = std::chrono::minutes(10);  // only the stop can end the wait
  kds::KdsService service(options);
  EXPECT_FALSE(service.Running());
  service.Start(app_);
  ASSERT_TRUE(service.Running());
  int bound = service.port();
  ASSERT_GT(bound, 0);
  service.Start(app_);  // a second start keeps the one server
  EXPECT_EQ(service.port(), bound);

  auto parked = std::async(std::launch::async,
                           [&] { return Request(bound, "GET", "/api/wait?v=" + Counter()); });
  for (int i = 0; i < 2000 && service.HeldWaits() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(service.HeldWaits(), 1);
  // The stop waits for the server's threads (128 of them, lowered) for as long as a busy
  // machine needs; a parked wait that held it would last ten minutes.
  StopWithin(service, std::chrono::seconds(120));
  EXPECT_FALSE(service.Running());
  EXPECT_EQ(service.port(), -1);
  // Let go at once, not after its ten minutes: answered with the counter if its answer
  // went out before the stop ended its connection, else ended without one (the page
  // tries again after 3 s either way).
  ASSERT_EQ(parked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const int status = parked.get().status;
  EXPECT_TRUE(status == 200 || status == 0) << status;
  EXPECT_EQ(Connect(bound), -1);  // the port is let go

  // A start after the stop serves again; the port taken by another fails the start.
  service.Start(app_);
  EXPECT_TRUE(service.Running());
  kds::ServerOptions same = options;
  same.port = service.port();
  kds::KdsService second(same);
  testing::internal::CaptureStderr();
  second.Start(app_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "KDS-Server konnte nicht starten: Address already in use\n");
  EXPECT_FALSE(second.Running());
  StopWithin(service, std::chrono::seconds(120));
  EXPECT_FALSE(service.Running());
}

// Descriptors of this process open on the database, its log or its index.
int OpenDatabaseFiles(const std::string& db_file) {
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.starts_with(db_file)) ++n;
  }
  return n;
}

size_t ThreadCount() {
  auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// True when the peer ended the connection (not when the read only timed out).
bool EndedByPeer(int fd) {
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) continue;  // what was still on its way
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// What a restore of the database relies on, and the exit too: whatever its clients do, a
// returned stop leaves no connection of the display open on the database and no thread
// of it running (none could open one again), and a start afterwards serves again.
TEST_F(KdsServerTest, TheStopEndsHalfSentRequestsAndLeavesNoDatabaseConnection) {
  kds::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  // Only the stop can end the half-sent request below within the test's bounds.
  options.request_deadline = std::chrono::minutes(10);
  const std::string db_file = DbFile();
  // The test's own connection closed: SQLite keeps the descriptors of a closed connection
  // open while another connection of the process holds a lock on the file.
  db_ = sql::Db();
  ASSERT_EQ(OpenDatabaseFiles(db_file), 0);
  const size_t threads_before = ThreadCount();
  kds::KdsService service(options);
  service.Start(app_);
  ASSERT_TRUE(service.Running());
  const int bound = service.port();

  // A display that has its list and keeps its connection for the next request.
  int kept = Connect(bound, Device(0));
  ASSERT_GE(kept, 0);
  const std::string answer = test::ListOnKeptConnection(kept, "127.0.0.1", "\r\n\r\n[]");
  ASSERT_TRUE(answer.ends_with("\r\n\r\n[]")) << answer;
  EXPECT_EQ(Parse(answer).status, 200);
  EXPECT_GT(OpenDatabaseFiles(db_file), 0);  // the list's reader, the kept ones
  // A request half sent and going on byte by byte: the worker that reads it waits for the
  // rest until the request's deadline.
  int half = Connect(bound, Device(1));
  ASSERT_GE(half, 0);
  ASSERT_EQ(send(half, "GET /api/tickets HTTP/1.1\r\nX-Slow: ", 35, MSG_NOSIGNAL), 35);
  std::thread trickle([half] {
    while (send(half, "a", 1, MSG_NOSIGNAL) == 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // taken by a worker, most likely

  auto start = Clock::now();
  StopWithin(service, std::chrono::seconds(120));
  std::printf(
      "stop with a kept and a half-sent request: %lld ms\n",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
  EXPECT_FALSE(service.Running());
  EXPECT_EQ(OpenDatabaseFiles(db_file), 0);
  trickle.join();  // its connection ended
  // A joined thread may still be listed for a moment; bounded only against a hang.
  for (auto until = Clock::now() + std::chrono::seconds(30);
       ThreadCount() != threads_before && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ThreadCount(), threads_before);
  EXPECT_TRUE(EndedByPeer(kept));
  EXPECT_TRUE(EndedByPeer(half));
  close(kept);
  close(half);

  service.Start(app_);
  ASSERT_TRUE(service.Running());
  EXPECT_EQ(Request(service.port(), "GET", "/api/tickets").body, "[]");
  StopWithin(service, std::chrono::seconds(120));
  EXPECT_EQ(OpenDatabaseFiles(db_file), 0);
}

}  // namespace
}  // namespace wk
