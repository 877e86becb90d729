#include "platform/spooler.h"

#include <cstdio>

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

std::string SpoolerCause(unsigned ipp_status, std::string_view text) {
  // The IPP statuses of RFC 8011 that the owner can do something about.
  const char* sentence = nullptr;
  switch (ipp_status) {
    case 0x0406:
      sentence = "Diesen Drucker gibt es im Druckdienst nicht";
      break;
    case 0x0401:
    case 0x0402:
    case 0x0403:
      sentence = "Der Druckdienst erlaubt diesen Auftrag nicht";
      break;
    case 0x0503:
      sentence = "Der Druckdienst (CUPS) ist nicht erreichbar";
      break;
    case 0x0506:
      sentence = "Der Drucker nimmt keine Aufträge an";
      break;
    default:
      break;
  }
  char code[16];
  std::snprintf(code, sizeof code, "%08X", ipp_status);
  std::string out = sentence ? sentence : "";
  if (sentence && !text.empty()) out += " — ";
  return out + std::string(text) + " (0x" + code + ")";
}

}  // namespace wk::platform
