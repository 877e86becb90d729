#include "platform/spooler.h"

namespace wk::platform {
namespace {

bool Blank(std::string_view s) {
  return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

}  // namespace

Result<std::string> RunRawJob(RawJobSteps& steps, const std::string& name, std::string_view job) {
  if (Blank(name)) return Fail("Kein Drucker ausgewählt.");
  // The spooler reads the name as a C string: it would print to the name cut at the NUL.
  if (name.find('\0') != std::string::npos)
    return Fail("Drucker nicht ansprechbar: Name enthält ein NUL-Zeichen");
  if (Status s = steps.Open(name); !s) {
    return Fail("Drucker \"" + name + "\" nicht ansprechbar: " + s.error());
  }
  auto job_id = steps.CreateJob(kRawJobTitle);
  if (!job_id) {
    return Fail("Druckauftrag abgelehnt: " + job_id.error() +
                ". Drucker eingeschaltet? Papier eingelegt?");
  }
  if (Status s = steps.StartDocument(); !s) {
    steps.Cancel();
    return Fail("Seitenstart abgelehnt: " + s.error());
  }
  auto written = steps.Write(job);
  // The document is closed whatever the write gave, so the spooler is not left waiting.
  Status finished = steps.Finish();
  // A job the printer did not get whole must not count as printed: its receipt stays queued.
  std::string cause;
  if (!written) {
    cause = written.error();
  } else if (*written < job.size()) {
    cause = "nur " + std::to_string(*written) + " von " + std::to_string(job.size()) +
            " Bytes übertragen";
  } else if (!finished) {
    cause = finished.error();
  }
  if (!cause.empty()) {
    steps.Cancel();
    return Fail("Senden fehlgeschlagen: " + cause);
  }
  return std::to_string(*written) + " Bytes an \"" + name + "\" gesendet (Auftrag " +
         std::to_string(*job_id) + ").";
}

}  // namespace wk::platform
