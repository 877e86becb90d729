// Printer output by kind, the printer settings, the drawer, the document print, the
// receipt print and the print queue.
#include "printing/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "base/json.h"
#include "platform/spooler_fake.h"
#include "printing/escpos.h"
#include "printing/receipt.h"
#include "support/sale_fixture.h"
#include "support/tcp_peer.h"

namespace wk {
namespace {

using test::TcpPeer;

// Checks printing from the raw send up to the print queue. A typical test books an order with
// Sale, stores a printer with UsePrinter, prints, and then compares the answer text, the bytes
// that arrived in a file or at a TcpPeer, and the rows of print_queue. Settings and queue live in
// the fixture's database, so a test can break the printer, let a receipt fail into the queue,
// repair the printer and retry. The RawJobTest cases need no database; they drive the spooler job
// through fake steps.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Follows the cause in the answer of a receipt print that failed and was queued. The queue row
// stores the cause without it, so tests cut this suffix off before comparing with last_error.
const std::string kQueueNote =
    " — Bon liegt in der Druck-Warteschlange (Nachdruck über den Drucker-Bereich).";

class PrinterTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("kaffee", "Kaffee", 250, 19);
    AddItem("brezel", "Brezel", 180, 7);
  }
  // Passes kind and target directly, past the stored settings. The stall limit is a parameter so
  // that a test of a stuck printer need not wait for the default.
  Result<std::string> Send(std::string_view kind, std::string_view target, std::string_view bytes,
                           int stall_ms = printer::kSendStallMs) {
    return printer::SendToPrinter(db_, kind, target, bytes, stall_ms);
  }
  void UsePrinter(const std::string& kind, const std::string& target, bool drawer = true) {
    ASSERT_TRUE(printer::SetPrinter(db_, kind, target, drawer));
  }
  // Books one sale and answers its order uuid.
  std::string Sale(std::vector<pos::PaymentIn> payments) {
    // Comes to 2 × 250 + 180 = 680 cents, which the payments passed in have to add up to.
    auto booked = Book({{"kaffee", 2, {}}, {"brezel", 1, {}}}, Paid(std::move(payments)));
    // A helper that returns a value cannot use ASSERT, so a failed booking is recorded here and
    // the caller goes on with an empty uuid.
    EXPECT_TRUE(booked) << booked.error();
    return booked ? booked->client_uuid : "";
  }
  // Builds the expected job with the receipt code itself, so the comparisons check what was sent
  // and whether it had the drawer pulse, not whether the layout is right.
  std::string ReceiptBytes(const std::string& uuid, bool pulse) {
    auto data = receipt::LoadReceiptOrder(db_, uuid);
    EXPECT_TRUE(data) << data.error();
    return data ? receipt::EscposReceipt(*data, "", pulse) : "";
  }
  // "uuid attempts last_error" of every queue row, oldest first.
  std::string Queue() {
    // Rows puts "|" between rows. The rowid settles the order of receipts queued at the same time.
    return Rows(
        "SELECT order_uuid || ' ' || attempts || ' ' || last_error FROM print_queue "
        "ORDER BY queued_at, rowid");
  }
  // Its directory is not created by the tests, so opening the file fails with ENOENT, error 2 on
  // Linux: a print failure that needs no network and has a fixed text.
  std::string Missing() { return dir_.File("nowhere/bon.bin"); }
  std::string MissingError() {
    return "Datei nicht schreibbar: No such file or directory (os error 2)";
  }
};

TEST_F(PrinterTest, KindsOtherThanTheThreeSendNothing) {
  for (const char* kind : {"none", "", "USB", "Network", "File", "lpt"}) {
    SCOPED_TRACE(kind);
    // The target is a writable path, so a kind wrongly taken for "file" would leave a file behind.
    // Having no printer counts as success with an answer of its own, not as an error.
    auto r = Send(kind, dir_.File("x"), "bytes");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "Kein Drucker eingerichtet — nur Vorschau.");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("x")));
  }
}

TEST_F(PrinterTest, FilePrinterReplacesTheWholeFileByteForByte) {
  std::string path = dir_.File("bon.bin");
  // The length is given because the text holds a NUL, where a plain C string would end: 2 bytes
  // for ESC and @, 9 for "first job", 1 NUL and 8 for "with nul" make 20.
  std::string first("\x1b@first job\0with nul", 20);
  auto r = Send("file", path, first);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "In Datei geschrieben: " + path + " (20 Bytes).");
  EXPECT_EQ(ReadFile(path), first);
  // Shorter than the job before it, so leftovers of the 20 bytes would show if the file were not
  // cut.
  r = Send("file", path, "2nd");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "In Datei geschrieben: " + path + " (3 Bytes).");
  EXPECT_EQ(ReadFile(path), "2nd");
  r = Send("file", Missing(), "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), MissingError());
}

TEST_F(PrinterTest, FilePrinterNeverOverwritesTheLiveDatabase) {
  std::string db = DbFile();
  // The link has a path unlike the database's, so comparing names would not be enough to refuse
  // it. The -wal and -shm files belong to the live SQLite database too and are refused with it.
  std::filesystem::create_symlink(db, dir_.File("link-to-db"));
  std::string before = ReadFile(db);
  for (const std::string& target : {db, db + "-wal", db + "-shm", dir_.File("link-to-db")}) {
    SCOPED_TRACE(target);
    auto r = Send("file", target, "\x1b\x70\x00\x19\xfa");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Datei nicht schreibbar: das ist die Datenbank der Kasse");
  }
  EXPECT_EQ(ReadFile(db), before);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items"), 2);
}

// Each print finds the database file behind its own connection and refuses it as target.
TEST_F(PrinterTest, EveryPrintRefusesTheDatabaseBehindItsConnection) {
  const std::string refused = "Datei nicht schreibbar: das ist die Datenbank der Kasse";
  const std::string uuid = Sale({Cash(680)});
  UsePrinter("file", DbFile());
  const struct {
    const char* label;
    std::function<Result<std::string>()> print;
    std::string error;
  } kCases[] = {
      {"document", [&] { return printer::PrintDocument(db_, "Bericht\n", true, true); }, refused},
      {"test page", [&] { return printer::TestPrint(db_); }, refused},
      {"drawer", [&] { return printer::OpenDrawer(db_); }, refused},
      {"receipt", [&] { return printer::PrintReceipt(db_, uuid, "2026-12-17T09:00:00+00:00"); },
       refused + kQueueNote},
      {"retry", [&] { return printer::RetryPrints(db_); },
       "ok: 0 nachgedruckt, 1 weiterhin fehlgeschlagen — Drucker prüfen."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    auto r = c.print();
    // The prefix tells a successful answer from an error with the same text. The retry needs it:
    // it succeeds as a call although its one receipt failed again.
    EXPECT_EQ(r ? "ok: " + *r : r.error(), c.error);
  }
  // The cases build on each other: the receipt print queued the row with one attempt, and the
  // retry after it made that two. Document, test page and drawer added no row.
  EXPECT_EQ(Queue(), uuid + " 2 " + refused);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items"), 2);
}

TEST_F(PrinterTest, NetworkPrinterGetsEveryByte) {
  TcpPeer peer(TcpPeer::Mode::kReadJobs);
  // Big enough that one write need not take it whole, and it begins with a NUL, so a length taken
  // from a C string would be 0.
  std::string job(300000, 'x');
  job[0] = '\0';
  auto r = Send("network", peer.Address(), job);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "An Drucker " + peer.Address() + " gesendet (300000 Bytes).");
  // An empty job still connects and closes, and the peer counts it as a job of no bytes.
  r = Send("network", peer.Address(), "");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "An Drucker " + peer.Address() + " gesendet (0 Bytes).");
  auto jobs = peer.Jobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 300000-byte strings on a
  // failure.
  EXPECT_TRUE(jobs[0] == job);
  EXPECT_EQ(jobs[1], "");
}

TEST_F(PrinterTest, NetworkAddressErrors) {
  // Nobody listens on this port, so the connection is refused at once, error 111 on Linux. The
  // other targets fail earlier, while the address is parsed: 65536 is one above the highest port,
  // and a name or nothing after the colon is no port either.
  int free_port = TcpPeer::FreePort();
  const struct {
    std::string target;
    std::string error;
  } kCases[] = {
      {"127.0.0.1:" + std::to_string(free_port),
       "Drucker nicht erreichbar (127.0.0.1:" + std::to_string(free_port) +
           "): Connection refused (os error 111)"},
      {"127.0.0.1:65536", "Druckeradresse ungültig: invalid port value"},
      {"localhost:drucker", "Druckeradresse ungültig: invalid port value"},
      {"127.0.0.1:", "Druckeradresse ungültig: invalid port value"},
      // A bare IPv6 address takes its last group as the port; it never reaches 9100.
      {"::1", "Druckeradresse ungültig: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    auto r = Send("network", c.target, "job");
    ASSERT_FALSE(r);
    // Just the start is compared, which leaves the rest of the message for "::1" open.
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error);
  }
}

TEST_F(PrinterTest, NetworkTargetWithoutPortGoesToPort9100) {
  auto r = Send("network", "127.0.0.1", "job");
  // Something may be listening on port 9100 of the test machine, so success and failure are both
  // accepted; either text names the address with the port that was filled in.
  const std::string& text = r ? *r : r.error();
  EXPECT_NE(text.find("127.0.0.1:9100"), std::string::npos) << text;
}

TEST_F(PrinterTest, BracketedIpv6TargetConnects) {
  // Opened just to learn whether the system has IPv6 sockets; without them the test is skipped
  // rather than failed.
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) GTEST_SKIP() << "no IPv6";
  close(fd);
  int port = TcpPeer::FreePort();
  auto r = Send("network", "[::1]:" + std::to_string(port), "job");
  ASSERT_FALSE(r);
  // A match at position 0 means "starts with". The cause after it stays unchecked, since a host
  // without the ::1 address answers with another error than a refused connection.
  EXPECT_EQ(r.error().rfind("Drucker nicht erreichbar ([::1]:" + std::to_string(port) + "): ", 0),
            0u)
      << r.error();
}

TEST_F(PrinterTest, PrinterThatStopsReadingTimesOut) {
  TcpPeer peer(TcpPeer::Mode::kNeverRead);
  std::string job(64 << 20, 'x');  // more than the socket buffers hold
  // With a limit of 300 ms the send gives up soon after the buffers are full. The expected text is
  // that of EAGAIN, error 11 on Linux, which a blocked send returns when its time runs out.
  auto r = Send("network", peer.Address(), job, 300);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Druckfehler: Resource temporarily unavailable (os error 11)");
}

TEST_F(PrinterTest, PrinterThatResetsMidJobIsAPrintErrorNotACrash) {
  // Writing to a connection the other side has reset can raise SIGPIPE, which by default ends the
  // process; reaching the checks below shows that the sender turns it into an error. Which error
  // number comes back depends on timing, so just its presence is checked.
  TcpPeer peer(TcpPeer::Mode::kResetAfterFirstBytes);
  std::string job(16 << 20, 'x');
  auto r = Send("network", peer.Address(), job);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Druckfehler: ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
}

// Written bytes only reached the kernel: the print counts as sent once the printer closed
// its side (no wait beyond that) or kept it open past the bound, and a printer that resets
// the connection took nothing, so the receipt waits in the queue.
TEST_F(PrinterTest, APrinterThatResetsAfterTheJobQueuesTheReceipt) {
  using Clock = std::chrono::steady_clock;
  const auto bound = std::chrono::milliseconds(printer::kCloseWaitMs);
  const struct {
    const char* label;
    TcpPeer::Mode mode;
    bool sent;
  } kCases[] = {
      {"resets at accept", TcpPeer::Mode::kResetAtAccept, false},
      {"reads all and closes", TcpPeer::Mode::kReadJobs, true},
      {"reads all and keeps its side open", TcpPeer::Mode::kReadJobsKeepOpen, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // The queue is emptied for each case so that Queue() below shows this case's receipt alone.
    ASSERT_TRUE(sql::Run(db_, "DELETE FROM print_queue"));
    std::string uuid = Sale({Card(680)});
    TcpPeer peer(c.mode);
    UsePrinter("network", peer.Address());
    auto start = Clock::now();
    auto r = printer::PrintReceipt(db_, uuid, "2026-12-17T09:00:00+00:00");
    auto took = Clock::now() - start;
    // Read directly after the answer, before the checks below give the peer more time, so it tells
    // whether the printer already had the whole job when the print reported success.
    size_t jobs_at_answer = peer.JobsNow();
    if (!c.sent) {
      ASSERT_FALSE(r);
      // The reset may reach the sender while it connects, writes or waits for the close.
      bool print_error = r.error().rfind("Druckfehler: ", 0) == 0 ||
                         r.error().rfind("Drucker nicht erreichbar (" + peer.Address(), 0) == 0;
      EXPECT_TRUE(print_error) << r.error();
      EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
      // Guards the subtraction in the next step, which would wrap around for an error shorter than
      // the note.
      ASSERT_GT(r.error().size(), kQueueNote.size());
      std::string cause = r.error().substr(0, r.error().size() - kQueueNote.size());
      EXPECT_EQ(r.error(), cause + kQueueNote);
      // One attempt, with the cause alone: the note about the queue is part of the answer, not of
      // the stored error.
      EXPECT_EQ(Queue(), uuid + " 1 " + cause);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    // Paid by card, so there is no drawer pulse although UsePrinter leaves the drawer setting on.
    std::string bytes = ReceiptBytes(uuid, false);
    EXPECT_EQ(*r, "An Drucker " + peer.Address() + " gesendet (" + std::to_string(bytes.size()) +
                      " Bytes).");
    EXPECT_EQ(Queue(), "");
    auto jobs = peer.Jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0] == bytes);
    if (c.mode == TcpPeer::Mode::kReadJobs) {
      // The answer came after the printer had read everything and closed, not at the bound.
      EXPECT_EQ(jobs_at_answer, 1u);
      EXPECT_LT(took, bound);
    } else {
      // This peer does not close its side, so the sender waits out the whole bound and then still
      // counts the job as sent.
      EXPECT_GE(took, bound);
    }
  }
}

TEST_F(PrinterTest, FilePrinterRefusesFifosSocketsAndBlankPathsWithoutWaiting) {
  const std::string fifo = dir_.File("bon.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = dir_.File("bon.sock");
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  // Binding creates the socket file in the directory, which gives the case a path that exists but
  // is no regular file.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(sock, 1), 0);
  const std::string no_file = "Datei nicht schreibbar: keine reguläre Datei";
  const std::string no_path = "Datei nicht schreibbar: kein Pfad angegeben";
  const struct {
    std::string label;
    std::string target;
    bool fifo_reader;
    std::string answer;
  } kCases[] = {
      {"FIFO nobody reads", fifo, false, no_file},
      {"FIFO with a reader", fifo, true, no_file},
      {"socket", socket_path, false, no_file},
      {"empty", "", false, no_path},
      {"blanks", "   ", false, no_path},
      {"tab and line end", "\t\r\n", false, no_path},
      {"NUL", std::string("bon\0.bin", 8), false,
       "Datei nicht schreibbar: Pfad enthält ein NUL-Zeichen"},
      {"a device", "/dev/null", false, "In Datei geschrieben: /dev/null (3 Bytes)."},
  };
  // The prints run from inside the test directory, so a file wrongly created from a blank or
  // shortened relative path lands where the listing at the end finds it.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // With O_NONBLOCK a FIFO opens for reading at once, even with no writer. The reader has to
    // exist before the print starts, because the case is about a FIFO whose open for writing would
    // succeed.
    int reader = c.fifo_reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    // Runs on another thread because opening a FIFO for writing can block until a reader appears,
    // which would hang the whole test run.
    auto sent = std::async(std::launch::async, [&] { return Send("file", c.target, "abc"); });
    // Only a hang is caught here: a writer blocked on the FIFO is let go by a reader.
    if (sent.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the print waits on the FIFO";
      // Opening the read side releases a writer stuck in open, so that get() below can return and
      // the test ends with the failure already recorded.
      close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    }
    auto r = sent.get();
    EXPECT_EQ(r ? *r : r.error(), c.answer);
    if (reader >= 0) close(reader);
  }
  std::filesystem::current_path(cwd);
  close(sock);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(e.path().filename());
  // A directory iterator gives its entries in no fixed order. The list then has to hold the FIFO,
  // the socket and the fixture's own entry; a file "bon", from a target cut at its NUL, would show
  // here.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bon.fifo", "bon.sock", "de.wenu.kasse"}));
}

TEST(RawJobTest, EachStepHasItsMessage) {
  using Fake = platform::FakeRawJobSteps;
  // Each arrange function changes one thing on a fresh fake, so a case shows the answer for a
  // single failing step. The table also says whether the job is cancelled afterwards: a failed
  // open or create leaves no job to cancel, while failures from the document start onwards do.
  const struct {
    const char* name;
    void (*arrange)(Fake&);
    const char* answer;
    bool cancelled;
  } kCases[] = {
      {"sent", [](Fake&) {}, "6 Bytes an \"Bon 1\" gesendet (Auftrag 7).", false},
      {"no such printer", [](Fake& f) { f.fail_open = "Not Found (0x00000406)"; },
       "Drucker \"Bon 1\" nicht ansprechbar: Not Found (0x00000406)", false},
      {"job refused", [](Fake& f) { f.fail_create = "Forbidden (0x00000401)"; },
       "Druckauftrag abgelehnt: Forbidden (0x00000401). Drucker eingeschaltet? Papier eingelegt?",
       false},
      {"document refused", [](Fake& f) { f.fail_start = "Bad Request (0x00000400)"; },
       "Seitenstart abgelehnt: Bad Request (0x00000400)", true},
      {"write failed", [](Fake& f) { f.fail_write = "Broken pipe (0x00000500)"; },
       "Senden fehlgeschlagen: Broken pipe (0x00000500)", true},
      {"short write", [](Fake& f) { f.accept_bytes = 3; },
       "Senden fehlgeschlagen: nur 3 von 6 Bytes übertragen", true},
      {"finish failed", [](Fake& f) { f.fail_finish = "Internal Error (0x00000500)"; },
       "Senden fehlgeschlagen: Internal Error (0x00000500)", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fake steps;
    c.arrange(steps);
    // Six bytes: ESC, @ and four letters. The short write accepts 3 of them, which gives "nur 3
    // von 6 Bytes", so a write that takes less than everything counts as a failure.
    auto r = platform::RunRawJob(steps, "Bon 1", "\x1b@abcd");
    EXPECT_EQ(r ? *r : r.error(), c.answer);
    EXPECT_EQ(r.ok(), std::string(c.name) == "sent");
    bool cancelled = !steps.calls.empty() && steps.calls.back() == "cancel";
    EXPECT_EQ(cancelled, c.cancelled);
  }
}

TEST(RawJobTest, SpoolerFailuresTheOwnerCanActOnAreSaidInGermanFirst) {
  const struct {
    unsigned status;
    const char* text;
    const char* cause;
  } kCases[] = {
      {0x0406, "The printer or class does not exist.",
       "Diesen Drucker gibt es im Druckdienst nicht — The printer or class does not exist. "
       "(0x00000406)"},
      {0x0401, "Forbidden",
       "Der Druckdienst erlaubt diesen Auftrag nicht — Forbidden (0x00000401)"},
      {0x0503, "No such file or directory",
       "Der Druckdienst (CUPS) ist nicht erreichbar — No such file or directory (0x00000503)"},
      {0x0506, "Not accepting jobs",
       "Der Drucker nimmt keine Aufträge an — Not accepting jobs (0x00000506)"},
      // Others keep the spooler's own text alone.
      {0x0500, "Internal Error", "Internal Error (0x00000500)"},
      {0x0406, "", "Diesen Drucker gibt es im Druckdienst nicht (0x00000406)"},
  };
  // The status is written as eight hex digits, so 0x0406 becomes 0x00000406. With an empty spooler
  // text the dash goes too, and the code directly follows the German cause.
  for (const auto& c : kCases) EXPECT_EQ(platform::SpoolerCause(c.status, c.text), c.cause);
}

TEST(RawJobTest, NameIsCheckedForBlanksButPassedUnchanged) {
  for (const char* blank : {"", "   ", " \t"}) {
    platform::FakeRawJobSteps steps;
    auto r = platform::RunRawJob(steps, blank, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Kein Drucker ausgewählt.");
    // A blank name is turned down before the first step, so the spooler is not contacted at all.
    EXPECT_TRUE(steps.calls.empty());
  }
  // The spooler would take the name only up to the NUL.
  platform::FakeRawJobSteps cut;
  // Joined from parts because a literal passed as a C string would end at the NUL and the check
  // would see just "Bon".
  auto nul = platform::RunRawJob(cut, std::string("Bon") + '\0' + "Küche", "x");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "Drucker nicht ansprechbar: Name enthält ein NUL-Zeichen");
  EXPECT_TRUE(cut.calls.empty());
  platform::FakeRawJobSteps steps;
  auto r = platform::RunRawJob(steps, "Bon ", "x");
  ASSERT_TRUE(r);
  // The trailing blank reaches the open step: blanks matter for the check but are not trimmed. The
  // list also fixes the order of a good job, which ends with finish and without a cancel.
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"open Bon ", "create Wenu Kasse - Bon", "start",
                                                   "write", "finish"}));
  EXPECT_EQ(steps.received, "x");
}

TEST_F(PrinterTest, SettingsReadDefaultsAndStoreKindsExactly) {
  // Nothing has been stored yet, so this shows the defaults: no printer, an empty target, and the
  // drawer on.
  EXPECT_EQ(DumpJson(printer::ToJson(printer::GetPrinter(db_))),
            R"({"kind":"none","target":"","open_drawer_on_cash":true})");
  const struct {
    const char* kind;
    const char* target;
    bool drawer;
    const char* stored;
  } kCases[] = {
      {"USB", "Bon", true, R"({"kind":"none","target":"Bon","open_drawer_on_cash":true})"},
      {"network", " 10.0.0.5 ", false,
       R"({"kind":"network","target":" 10.0.0.5 ","open_drawer_on_cash":false})"},
      {"usb", "Bon 1", true, R"({"kind":"usb","target":"Bon 1","open_drawer_on_cash":true})"},
      {"file", "/tmp/x", true, R"({"kind":"file","target":"/tmp/x","open_drawer_on_cash":true})"},
      {"", "", false, R"({"kind":"none","target":"","open_drawer_on_cash":false})"},
  };
  // Each case overwrites the settings of the one before. Targets come back with their blanks, and
  // a kind that does not match exactly becomes "none" without losing target or drawer setting.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(printer::SetPrinter(db_, c.kind, c.target, c.drawer));
    EXPECT_EQ(DumpJson(printer::ToJson(printer::GetPrinter(db_))), c.stored);
  }
  // The last case stored false, which is kept as "0". The loop below shows that other values read
  // as on, even "00", "false" and an empty one.
  EXPECT_EQ(Rows("SELECT value FROM sync_meta WHERE key = 'printer_drawer'"), "0");
  for (const char* on : {"00", "false", "1", ""}) {
    Meta("printer_drawer", on);
    EXPECT_TRUE(printer::GetPrinter(db_).open_drawer_on_cash) << on;
  }
}

TEST_F(PrinterTest, DrawerPulsesWhateverTheSetting) {
  auto r = printer::OpenDrawer(db_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Kein Drucker eingerichtet — die Lade hängt am Bondrucker.");
  std::string path = dir_.File("lade.bin");
  // The drawer setting is off here, yet the pulse is sent: the setting governs the pulse that goes
  // along with a receipt or test page, not an explicit request to open the drawer.
  UsePrinter("file", path, false);
  r = printer::OpenDrawer(db_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "Kassenlade geöffnet.");
  // The length is needed because the third byte is NUL; without it the expected string would end
  // after two bytes.
  EXPECT_EQ(ReadFile(path), std::string("\x1b\x70\x00\x19\xfa", 5));
  UsePrinter("file", Missing());
  r = printer::OpenDrawer(db_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), MissingError());
}

TEST_F(PrinterTest, DocumentPrint) {
  const std::string text = "X-Bericht\nSumme 12,50\n";
  auto r = printer::PrintDocument(db_, text, true, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Kein Drucker eingerichtet — nur Vorschau.");
  r = printer::PrintDocument(db_, text, false, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Kein Drucker eingerichtet — nur Vorschau.");
  std::string path = dir_.File("doc.bin");
  // The drawer is switched off, and the job still has the pulse when the caller asks for it: for
  // documents the argument decides, not the setting.
  UsePrinter("file", path, false);
  for (bool pulse : {true, false}) {
    r = printer::PrintDocument(db_, text, pulse, true);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(ReadFile(path), escpos::DocumentJob(text, pulse)) << pulse;
  }
  UsePrinter("file", Missing());
  r = printer::PrintDocument(db_, text, false, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), MissingError());
}

TEST_F(PrinterTest, TestPageCarriesThePulseOnlyWithTheDrawerOn) {
  auto r = printer::TestPrint(db_);
  // Unlike a document or receipt print, which answers with the preview text, a test page without a
  // printer is an error.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Bitte zuerst einen Drucker auswählen und speichern.");
  Meta("venue_name", "Café Nord");
  Meta("register_name", "Kasse 1");
  Meta("receipt_width", "58");
  std::string path = dir_.File("test.bin");
  for (bool drawer : {true, false}) {
    UsePrinter("file", path, drawer);
    r = printer::TestPrint(db_);
    ASSERT_TRUE(r) << r.error();
    // The expected page gets the venue, register and width stored above, so this also checks that
    // the print reads them from the settings, the width "58" as the number 58.
    EXPECT_EQ(ReadFile(path), receipt::BuildTestPage("Café Nord", "Kasse 1", 58, drawer)) << drawer;
  }
  UsePrinter("file", Missing());
  r = printer::TestPrint(db_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), MissingError());
  // A failed test page is reported but not queued; the queue holds receipts.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM print_queue"), 0);
}

TEST_F(PrinterTest, ReceiptPulsesOnlyForCashWithTheDrawerOn) {
  std::string cash = Sale({Cash(680)});
  // A cash payment of 0 beside the card: the pulse depends on whether there is a cash payment, not
  // on its amount.
  std::string split = Sale({Cash(0), Card(680)});
  std::string card = Sale({Card(680)});
  std::string path = dir_.File("bon.bin");
  const struct {
    std::string uuid;
    bool drawer;
    bool pulse;
  } kCases[] = {
      {cash, true, true},
      {split, true, true},
      {card, true, false},
      {cash, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.uuid + (c.drawer ? " drawer on" : " drawer off"));
    UsePrinter("file", path, c.drawer);
    auto r = printer::PrintReceipt(db_, c.uuid, "2026-12-17T09:00:00+00:00");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "In Datei geschrieben: " + path + " (" + std::to_string(ReadFile(path).size()) +
                      " Bytes).");
    // Read after the print, since every case writes the same path and replaces the job of the one
    // before.
    EXPECT_TRUE(ReadFile(path) == ReceiptBytes(c.uuid, c.pulse));
  }
  // With the drawer setting missing a cash receipt pulses.
  Sql("DELETE FROM sync_meta WHERE key = 'printer_drawer'");
  ASSERT_TRUE(printer::PrintReceipt(db_, cash, "2026-12-17T09:00:00+00:00"));
  EXPECT_TRUE(ReadFile(path) == ReceiptBytes(cash, true));
}

TEST_F(PrinterTest, UnknownOrderIsNotQueued) {
  UsePrinter("file", Missing());
  auto r = printer::PrintReceipt(db_, "nix", "2026-12-17T09:00:00+00:00");
  ASSERT_FALSE(r);
  // The printer is broken too, but the missing order is what gets reported, without the queue
  // note: a queued row would have nothing to reprint.
  EXPECT_EQ(r.error(), "Bon nicht gefunden.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM print_queue"), 0);
}

TEST_F(PrinterTest, AFailedPrintThatCannotBeQueuedSaysSo) {
  std::string uuid = Sale({Cash(680)});
  UsePrinter("file", Missing());
  // A temporary trigger makes inserts into the queue fail on this connection. Its message has to
  // appear after the print error, so the answer names both failures and does not claim that the
  // receipt is waiting.
  ASSERT_TRUE(sql::Run(db_,
                       "CREATE TEMP TRIGGER no_queue BEFORE INSERT ON print_queue "
                       "BEGIN SELECT RAISE(ABORT, 'Warteschlange voll'); END"));
  auto r = printer::PrintReceipt(db_, uuid, "2026-12-17T09:00:00+00:00");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), MissingError() +
                           " — Bon konnte nicht in die Druck-Warteschlange gelegt werden: "
                           "Warteschlange voll");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM print_queue"), 0);
}

TEST_F(PrinterTest, FailedPrintsWaitInTheQueueUntilAReprintSucceeds) {
  std::string first = Sale({Cash(680)});
  std::string second = Sale({Card(680)});
  UsePrinter("file", Missing());
  // The second receipt fails first but is queued later by its time.
  auto r = printer::PrintReceipt(db_, first, "2026-12-17T09:00:00+00:00");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), MissingError() + kQueueNote);
  ASSERT_FALSE(printer::PrintReceipt(db_, second, "2026-12-17T09:05:00+00:00"));
  UsePrinter("network", "127.0.0.1:" + std::to_string(TcpPeer::FreePort()));
  // The same receipt fails again with another cause. Its row is updated, not doubled: attempts
  // goes from 1 to 2 and the error is replaced, but queued_at stays at 09:00, so the receipt keeps
  // its place ahead of the second.
  r = printer::PrintReceipt(db_, first, "2026-12-17T09:10:00+00:00");
  ASSERT_FALSE(r);
  std::string refused = r.error().substr(0, r.error().size() - kQueueNote.size());
  EXPECT_EQ(r.error(), refused + kQueueNote);
  EXPECT_EQ(Queue(), first + " 2 " + refused + "|" + second + " 1 " + MissingError());
  EXPECT_EQ(Rows("SELECT queued_at FROM print_queue ORDER BY queued_at"),
            "2026-12-17T09:00:00+00:00|2026-12-17T09:05:00+00:00");

  auto retried = printer::RetryPrints(db_);
  ASSERT_TRUE(retried);
  EXPECT_EQ(*retried, "0 nachgedruckt, 2 weiterhin fehlgeschlagen — Drucker prüfen.");
  // The retry counted one more attempt for both rows, 2 to 3 and 1 to 2, and gave the second the
  // new cause in place of the missing file.
  EXPECT_EQ(Queue(), first + " 3 " + refused + "|" + second + " 2 " + refused);

  TcpPeer peer(TcpPeer::Mode::kReadJobs);
  UsePrinter("network", peer.Address());
  retried = printer::RetryPrints(db_);
  ASSERT_TRUE(retried);
  EXPECT_EQ(*retried, "2 Bon(s) nachgedruckt.");
  EXPECT_EQ(Queue(), "");
  // Oldest first, and a reprinted cash receipt opens no drawer.
  auto jobs = peer.Jobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_TRUE(jobs[0] == ReceiptBytes(first, false));
  EXPECT_TRUE(jobs[1] == ReceiptBytes(second, false));

  retried = printer::RetryPrints(db_);
  ASSERT_TRUE(retried);
  EXPECT_EQ(*retried, "Keine Bons in der Warteschlange.");
}

TEST_F(PrinterTest, ReprintWithThePrinterBackForTheFirstReceiptOnly) {
  std::string first = Sale({Cash(680)});
  std::string second = Sale({Card(680)});
  // The fake printer stops listening once it took one job; on a loaded machine the
  // second connection can still reach its backlog before that, and then both print.
  // Only that race of the fake is tried again, never a wrong answer.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Removes what an earlier round left, so each round starts with two rows of one attempt.
    ASSERT_TRUE(sql::Run(db_, "DELETE FROM print_queue"));
    (void)printer::QueueFailedPrint(db_, first, "2026-12-17T09:00:00+00:00", "aus");
    (void)printer::QueueFailedPrint(db_, second, "2026-12-17T09:01:00+00:00", "aus");
    TcpPeer peer(TcpPeer::Mode::kReadOneJob);
    UsePrinter("network", peer.Address());
    auto r = printer::RetryPrints(db_);
    ASSERT_TRUE(r);
    // Both jobs got through before the peer stopped listening, so this round did not test a
    // failure halfway; another one starts with a new peer.
    if (*r == "2 Bon(s) nachgedruckt.") continue;
    EXPECT_EQ(*r, "1 nachgedruckt, 1 weiterhin fehlgeschlagen — Drucker prüfen.");
    // The first receipt's row is gone, and the second went from one attempt to two, with "aus"
    // replaced by the cause of this retry. Its queued_at, checked next, is unchanged.
    EXPECT_EQ(Queue(), second + " 2 Drucker nicht erreichbar (" + peer.Address() +
                           "): Connection refused (os error 111)");
    EXPECT_EQ(Rows("SELECT queued_at FROM print_queue"), "2026-12-17T09:01:00+00:00");
    return;
  }
  FAIL() << "the fake printer took both jobs in every attempt";
}

TEST_F(PrinterTest, QueueDropsReceiptsWhoseOrderIsGone) {
  std::string kept = Sale({Cash(680)});
  (void)printer::QueueFailedPrint(db_, "gone-1", "2026-12-17T08:00:00+00:00", "aus");
  auto r = printer::RetryPrints(db_);
  ASSERT_TRUE(r);
  // The row without an order is dropped, and it counts neither as printed nor as failed.
  EXPECT_EQ(*r, "0 Bon(s) nachgedruckt.");
  EXPECT_EQ(Queue(), "");
  // No printer set up: every queued receipt counts as printed and leaves the queue.
  (void)printer::QueueFailedPrint(db_, kept, "2026-12-17T09:00:00+00:00", "aus");
  (void)printer::QueueFailedPrint(db_, "gone-2", "2026-12-17T09:01:00+00:00", "aus");
  r = printer::RetryPrints(db_);
  ASSERT_TRUE(r);
  // Two rows were queued, but just the receipt that still has its order is counted; "gone-2" is
  // dropped as before.
  EXPECT_EQ(*r, "1 Bon(s) nachgedruckt.");
  EXPECT_EQ(Queue(), "");
  // A good print removes the queue row too, also the preview of no printer.
  (void)printer::QueueFailedPrint(db_, kept, "2026-12-17T09:00:00+00:00", "aus");
  r = printer::PrintReceipt(db_, kept, "2026-12-17T09:02:00+00:00");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Kein Drucker eingerichtet — nur Vorschau.");
  EXPECT_EQ(Queue(), "");
}

}  // namespace
}  // namespace wk
