// The spooler through libcups. Every call here may block on the CUPS server, so it runs
// only on command threads, never on the window's main thread.
#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include "platform/spooler.h"
#include "platform/thread.h"

namespace wk::platform {
namespace {

constexpr auto kListBound = std::chrono::seconds(2);

// CUPS's last error in display form.
std::string LastCupsCause() {
  const char* text = cupsLastErrorString();
  return SpoolerCause(static_cast<unsigned>(cupsLastError()), text ? text : "");
}

// The IPP "successful" status class.
bool IppSucceeded(ipp_status_t status) { return status < 0x0100; }

class CupsSteps : public RawJobSteps {
 public:
  ~CupsSteps() override {
    if (info_) cupsFreeDestInfo(info_);
    if (dest_) cupsFreeDests(1, dest_);
  }

  Status Open(const std::string& name) override {
    dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest_) return Fail(LastCupsCause());
    info_ = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
    if (!info_) return Fail(LastCupsCause());
    return Ok();
  }

  Result<int> CreateJob(const char* title) override {
    title_ = title;
    ipp_status_t st =
        cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest_, info_, &job_id_, title, 0, nullptr);
    if (!IppSucceeded(st) || job_id_ <= 0) return Fail(LastCupsCause());
    return job_id_;
  }

  Status StartDocument() override {
    http_status_t st = cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest_, info_, job_id_, title_,
                                             CUPS_FORMAT_RAW, 0, nullptr, 1);
    if (st != HTTP_STATUS_CONTINUE) return Fail(LastCupsCause());
    return Ok();
  }

  Result<size_t> Write(std::string_view bytes) override {
    if (bytes.empty()) return size_t{0};
    http_status_t st = cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size());
    if (st != HTTP_STATUS_CONTINUE) return Fail(LastCupsCause());
    return bytes.size();
  }

  Status Finish() override {
    ipp_status_t st = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest_, info_);
    if (!IppSucceeded(st)) return Fail(LastCupsCause());
    return Ok();
  }

  void Cancel() override {
    if (dest_ && job_id_ > 0) cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_, job_id_);
  }

 private:
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  int job_id_ = 0;
  const char* title_ = kRawJobTitle;
};

int CollectName(void* user, unsigned flags, cups_dest_t* dest) {
  if ((flags & CUPS_DEST_FLAGS_REMOVED) || dest->instance || !dest->name) return 1;
  static_cast<std::vector<std::string>*>(user)->push_back(dest->name);
  return 1;
}

}  // namespace

std::vector<std::string> ListSpoolerPrinters() {
  // A server that accepts and never answers would hold the caller; the enumeration runs
  // on its own thread and is abandoned after the bound.
  auto answer = std::make_shared<std::promise<std::vector<std::string>>>();
  auto names = answer->get_future();
  auto lister = StartThread("wk-printer-list", 0, [answer] {
    std::vector<std::string> out;
    try {
      cupsEnumDests(CUPS_DEST_FLAGS_NONE, 2000, nullptr, 0, CUPS_PRINTER_DISCOVERED, CollectName,
                    &out);
      answer->set_value(std::move(out));
    } catch (...) {
      answer->set_value({});  // answered at once instead of after the bound
    }
  });
  if (!lister) return {};
  lister->detach();
  if (names.wait_for(kListBound) != std::future_status::ready) return {};
  return names.get();
}

Result<std::string> PrintRaw(const std::string& name, std::string_view job) {
  CupsSteps steps;
  return RunRawJob(steps, name, job);
}

}  // namespace wk::platform
