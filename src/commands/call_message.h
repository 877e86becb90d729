// The messages of both hosts: one JSON text {"cmd": ..., "args": {...}, "id": ...} per
// call, answered with one line, {"ok": <result>} or {"err": "<message>"}, the id echoed.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/args.h"

namespace wk::lib {

// Bounds on a text before it becomes a JSON value (the depth bound is kMaxJsonDepth): a
// deeply nested or huge text would overflow the stack when the value is copied or written,
// and a text of very many small values would build a value of a gigabyte.
inline constexpr size_t kMaxMessageBytes = 16u << 20;
inline constexpr char kTooLongText[] = "Nachricht zu lang (mehr als 16 MB).";
inline constexpr char kTooDeepText[] = "Nachricht zu tief verschachtelt (mehr als 64 Ebenen).";
inline constexpr char kTooManyText[] = "Nachricht hat zu viele Werte (mehr als 500.000).";
// A message or answer line of this size or more built or carried a large value: once the
// call is answered, the host has the heap give that memory back.
inline constexpr size_t kLargeMessageBytes = size_t{1} << 20;

// Parses one JSON text within the bounds above (the value bound is kMaxJsonValues); the
// size is checked before any value is built, nesting and count while it is built. Text that
// is no JSON gives a discarded value.
Result<args::In> ParseBoundedJson(std::string_view text);

struct Call {
  std::string name;
  args::In args;  // {} when the message has none
};

struct Message {
  // The message's "id", when it is an object that has one (also for a refused call).
  std::optional<args::In> id;
  // The call, or the refusal text when the message is not one.
  Result<Call> call;
};

// Reads one message of the page or one line of wk-invoke.
Message ReadMessage(std::string_view text);

// The answer lines; a given id is echoed after the answer.
std::string OkLine(const std::string& result_json, const args::In* id = nullptr);
std::string ErrLine(const std::string& message, const args::In* id = nullptr);

}  // namespace wk::lib
