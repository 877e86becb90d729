/*
 * Turns parsed JSON arguments into C++ values and words the refusal when a value does not fit. The
 * As readers check the JSON type strictly and return either the value or the cause. Into wraps
 * such a reader as a binder that writes to a caller's variable, and ReadRecord runs these binders
 * over an object or an array. Lookup and Refuse are the untemplated half of Reader: they find an
 * argument by key and store the text that stops later reads.
 */
#include "commands/args.h"

#include <limits>

namespace wk::args {

Result<std::string> AsText(const In& v) {
  if (!v.is_string()) return Fail(InvalidType(v, "a string"));
  return v.get<std::string>();
}

// A float is refused even when it is whole: 2.0 fails, 2 passes. The unsigned case goes first
// because the parser stores non-negative integers as unsigned, and 9223372036854775808 would turn
// negative in the cast without the range check.
Result<int64_t> AsInt(const In& v) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return Fail("invalid value: " + DescribeJsonValue(v) + ", expected i64");
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return Fail(InvalidType(v, "i64"));
}

// Integers pass too, so 5 arrives as 5.0.
Result<double> AsReal(const In& v) {
  if (!v.is_number()) return Fail(InvalidType(v, "f64"));
  return v.get<double>();
}

Result<bool> AsBool(const In& v) {
  if (!v.is_boolean()) return Fail(InvalidType(v, "a boolean"));
  return v.get<bool>();
}

Result<std::vector<std::string>> AsTextList(const In& v) {
  if (!v.is_array()) return Fail(InvalidType(v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& e : v) {
    auto t = AsText(e);
    if (!t) return Fail(t.error());
    out.push_back(std::move(*t));
  }
  return out;
}

// Binders write as they go, so after a failure the record may be partly filled and must be
// dropped. In an object, unknown keys are ignored, and a bad value is reported before a missing
// field.
Status ReadRecord(const In& v, std::string_view record_name, const std::vector<Field>& fields) {
  std::string wanted = "struct " + std::string(record_name);
  if (v.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    // nlohmann keeps object keys sorted, so this visits them in ascending byte order.
    for (const auto& [key, value] : v.items()) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        if (seen[i]) return Fail("duplicate field `" + key + "`");
        if (Status s = fields[i].read(value); !s) return s;
        seen[i] = true;
        break;
      }
    }
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen[i])
        return Fail("missing field `" + std::string(fields[i].key) + "`");
    return Ok();
  }
  if (v.is_array()) {
    // Position decides the field here. With three fields and two elements, a required third gives
    // "invalid length 2", while an optional third keeps its default.
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i < v.size()) {
        if (Status s = fields[i].read(v[i]); !s) return s;
      } else if (fields[i].required) {
        return Fail("invalid length " + std::to_string(i) + ", expected " + wanted + " with " +
                    std::to_string(fields.size()) + " elements");
      }
    }
    if (v.size() > fields.size())
      return Fail("invalid length " + std::to_string(v.size()) +
                  ", expected fewer elements in array");
    return Ok();
  }
  return Fail(InvalidType(v, wanted));
}

namespace {

// The binder holds a reference to the target, so the record must outlive its field list. A failed
// read leaves the target as it was.
template <class T, class F>
std::function<Status(const In&)> Bind(T& out, F read) {
  return [&out, read](const In& v) -> Status {
    auto r = read(v);
    if (!r) return Fail(r.error());
    out = std::move(*r);
    return Ok();
  };
}

// Null clears the target, even one with a preset default; an absent field never gets here and
// keeps that default.
template <class T, class F>
std::function<Status(const In&)> BindNullable(std::optional<T>& out, F read) {
  return [&out, read](const In& v) -> Status {
    if (v.is_null()) {
      out.reset();
      return Ok();
    }
    auto r = read(v);
    if (!r) return Fail(r.error());
    out = std::move(*r);
    return Ok();
  };
}

}  // namespace

std::function<Status(const In&)> Into(std::string& out) { return Bind(out, AsText); }
std::function<Status(const In&)> Into(int64_t& out) { return Bind(out, AsInt); }
std::function<Status(const In&)> Into(double& out) { return Bind(out, AsReal); }
std::function<Status(const In&)> Into(bool& out) { return Bind(out, AsBool); }
std::function<Status(const In&)> Into(std::vector<std::string>& out) {
  return Bind(out, AsTextList);
}
std::function<Status(const In&)> Into(std::optional<std::string>& out) {
  return BindNullable(out, AsText);
}
std::function<Status(const In&)> Into(std::optional<int64_t>& out) {
  return BindNullable(out, AsInt);
}
std::function<Status(const In&)> Into(std::optional<double>& out) {
  return BindNullable(out, AsReal);
}
std::function<Status(const In&)> Into(std::optional<bool>& out) {
  return BindNullable(out, AsBool);
}

// Arguments that are no object act as if every key were absent, so required reads refuse and
// optional ones give none. The pointer leads into the reader's own arguments.
const In* Reader::Lookup(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

// Overwrites without a check; the first refusal survives because Read returns early once one is
// set.
void Reader::Refuse(std::string_view key, const std::string& cause) {
  refusal_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + cause;
}

}  // namespace wk::args
