// The system print spooler: its printer list and raw jobs.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace wk::platform {

// The title every raw job carries in the spooler's queue.
inline constexpr char kRawJobTitle[] = "Wenu Kasse - Bon";

// The spooler's printer names (no instances), in its order; empty when it cannot be
// asked within two seconds. Never fails.
std::vector<std::string> ListSpoolerPrinters();

// The steps of one raw job, as a spooler offers them. Each failure is the spooler's
// cause in display form; a step fails only with a cause.
class RawJobSteps {
 public:
  virtual ~RawJobSteps() = default;
  // Finds the printer and what it accepts.
  virtual Status Open(const std::string& name) = 0;
  // Creates the job; its number.
  virtual Result<int> CreateJob(const char* title) = 0;
  // Starts the job's one raw document.
  virtual Status StartDocument() = 0;
  // Hands the bytes over; how many the spooler took.
  virtual Result<size_t> Write(std::string_view bytes) = 0;
  // Closes the document; a failure means the spooler does not have the whole job.
  virtual Status Finish() = 0;
  // Withdraws a created job after a later step failed.
  virtual void Cancel() = 0;
};

// One raw job through `steps`, answered with the register's success or error text.
// The job counts as sent only when every step succeeded and every byte was taken.
Result<std::string> RunRawJob(RawJobSteps& steps, const std::string& name, std::string_view job);

// A spooler failure in display form: for the statuses an owner can act on a German
// sentence, then the spooler's own text and its IPP status, "… (0x00000406)".
std::string SpoolerCause(unsigned ipp_status, std::string_view text);

// One raw job on the system spooler (CUPS).
Result<std::string> PrintRaw(const std::string& name, std::string_view job);

}  // namespace wk::platform
