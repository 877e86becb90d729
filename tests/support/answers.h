// Small readers of wk-invoke answer lines shared by the command-level tests.
#pragma once
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

namespace wk::test {

// The line with every UUID and every stored UTC time replaced, so golden answers hold.
inline std::string MaskIdsAndTimes(const std::string& line) {
  static const std::regex kUuid(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  static const std::regex kTime("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?\\+00:00");
  return std::regex_replace(std::regex_replace(line, kUuid, "<uuid>"), kTime, "<time>");
}

// The text of an {"ok": "..."} answer; any other line unchanged, so a failure shows itself.
inline std::string OkTextOrLine(const std::string& line) {
  auto j = nlohmann::json::parse(line, nullptr, false);
  return j.is_object() && j.contains("ok") && j["ok"].is_string() ? j["ok"].get<std::string>()
                                                                  : line;
}

// A whole file's bytes; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace wk::test
