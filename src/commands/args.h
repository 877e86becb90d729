// Reading command arguments and argument records, with the bridge's refusal texts.
#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace wk::args {

// Parsed arguments: object keys in ascending byte order.
using In = nlohmann::json;

// "invalid type: <found>, expected <wanted>", as the JSON module describes a value.
using ::wk::InvalidType;

// Value readers; a failure is the refusal cause.
Result<std::string> AsText(const In& v);
Result<int64_t> AsInt(const In& v);
Result<double> AsReal(const In& v);
Result<bool> AsBool(const In& v);
Result<std::vector<std::string>> AsTextList(const In& v);

// One field of an argument record.
struct Field {
  std::string_view key;
  // Absent required fields are refused; absent others keep their default.
  bool required;
  // Reads the value into the record; a failure is the refusal cause.
  std::function<Status(const In&)> read;
};

// Reads a record in its map form (object) or array form (fields in order).
Status ReadRecord(const In& v, std::string_view record_name, const std::vector<Field>& fields);

// Field binders for ReadRecord.
std::function<Status(const In&)> Into(std::string& out);
std::function<Status(const In&)> Into(int64_t& out);
std::function<Status(const In&)> Into(double& out);
std::function<Status(const In&)> Into(bool& out);
std::function<Status(const In&)> Into(std::vector<std::string>& out);
// Nullable fields: absent and null both leave none.
std::function<Status(const In&)> Into(std::optional<std::string>& out);
std::function<Status(const In&)> Into(std::optional<int64_t>& out);
std::function<Status(const In&)> Into(std::optional<double>& out);
std::function<Status(const In&)> Into(std::optional<bool>& out);

// Reads one command's arguments in parameter order. Only the first refusal counts:
// after it every read answers a default and the command must not run.
class Reader {
 private:
  template <class T>
  static std::function<Result<std::vector<T>>(const In&)> ListReader(Result<T> (*read)(const In&)) {
    return [read](const In& v) -> Result<std::vector<T>> {
      if (!v.is_array()) return Fail(InvalidType(v, "a sequence"));
      std::vector<T> out;
      out.reserve(v.size());
      for (const auto& e : v) {
        auto r = read(e);
        if (!r) return Fail(r.error());
        out.push_back(std::move(*r));
      }
      return out;
    };
  }

  const In* Lookup(std::string_view key) const;
  void Refuse(std::string_view key, const std::string& cause);

  // Reads one argument. A required one refuses when absent; an optional one is none
  // when absent or null. Nothing is read after the first refusal.
  template <class F>
  auto Read(std::string_view key, F read, bool optional) {
    using R = decltype(read(std::declval<const In&>()));
    using T = std::remove_cvref_t<decltype(*std::declval<R&>())>;
    std::optional<T> out;
    if (refusal_) return out;
    const In* v = Lookup(key);
    if (optional && (!v || v->is_null())) return out;
    if (!v) {
      Refuse(key, "command " + std::string(command_) + " missing required key " + std::string(key));
      return out;
    }
    R r = read(*v);
    if (!r) {
      Refuse(key, r.error());
      return out;
    }
    out = std::move(*r);
    return out;
  }
  template <class F>
  auto Required(std::string_view key, F read) {
    return Read(key, std::move(read), false);
  }
  template <class F>
  auto Optional(std::string_view key, F read) {
    return Read(key, std::move(read), true);
  }

 public:
  // Takes the arguments over: a caller that hands them on by moving keeps one copy only.
  Reader(std::string_view command, In args) : command_(command), args_(std::move(args)) {}

  std::string Text(std::string_view key) { return Required(key, AsText).value_or(std::string()); }
  int64_t Int(std::string_view key) { return Required(key, AsInt).value_or(0); }
  double Real(std::string_view key) { return Required(key, AsReal).value_or(0); }
  bool Bool(std::string_view key) { return Required(key, AsBool).value_or(false); }
  std::optional<std::string> OptText(std::string_view key) { return Optional(key, AsText); }
  std::optional<int64_t> OptInt(std::string_view key) { return Optional(key, AsInt); }
  std::optional<double> OptReal(std::string_view key) { return Optional(key, AsReal); }

  template <class T>
  T Record(std::string_view key, Result<T> (*read)(const In&)) {
    return Required(key, read).value_or(T{});
  }
  template <class T>
  std::optional<T> OptRecord(std::string_view key, Result<T> (*read)(const In&)) {
    return Optional(key, read);
  }
  template <class T>
  std::vector<T> List(std::string_view key, Result<T> (*read)(const In&)) {
    return Required(key, ListReader(read)).value_or(std::vector<T>{});
  }
  template <class T>
  std::optional<std::vector<T>> OptList(std::string_view key, Result<T> (*read)(const In&)) {
    return Optional(key, ListReader(read));
  }

  explicit operator bool() const { return !refusal_; }
  // The refusal text of the first faulty argument.
  Failure Refusal() const { return Fail(*refusal_); }
  std::string_view command() const { return command_; }

 private:
  std::string command_;
  In args_;
  std::optional<std::string> refusal_;
};

}  // namespace wk::args
