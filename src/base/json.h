#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "base/json_fields.h"
#include "base/result.h"

// The JSON codec. It knows booleans, numbers, std::string, std::optional, std::vector, maps with text keys,
// Value and Object themselves, and records (base/json_fields.h). Specialise Codec for anything else.
namespace fenwa::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;

// Bytes that are not UTF-8 read as U+FFFD; nesting deeper than 128 is an error.
Result<Value> Parse(std::string_view text);
// Compact, and always valid: bytes that are not UTF-8 are written as U+FFFD.
std::string Serialize(const Value& value);

// static Value Write(const T&);  static Result<> Read(const Value&, T& into);
template <class T>
struct Codec;

template <class T>
Value ToValue(const T& source) {
  return Codec<T>::Write(source);
}

template <class T>
Result<T> FromValue(const Value& value) {
  T result{};
  if (auto read = Codec<T>::Read(value, result); !read) return Fail(std::move(read.error()));
  return result;
}

template <class T>
std::string Encode(const T& source) {
  return Serialize(ToValue(source));
}

// The error names the member that did not fit: "plan: id: expected an integer".
template <class T>
Result<T> Decode(std::string_view text) {
  auto value = Parse(text);
  if (!value) return Fail(std::move(value.error()));
  return FromValue<T>(*value);
}

template <class T>
concept Builtin = std::same_as<T, bool> || std::same_as<T, double> || std::same_as<T, std::string> ||
                  std::same_as<T, Value> || std::same_as<T, Object>;

namespace detail {

Result<> Read(const Value& value, bool& into);
Result<> Read(const Value& value, double& into);
Result<> Read(const Value& value, std::string& into);
Result<> Read(const Value& value, Value& into);
Result<> Read(const Value& value, Object& into);
Result<int64_t> ReadInteger(const Value& value);

class FieldWriter {
 public:
  template <class T>
  void operator()(std::string_view key, const T& member, unsigned flags = 0) {
    add(key, ToValue(member), flags, requires { member.has_value(); });
  }

  Object Members;

 private:
  void add(std::string_view key, Value value, unsigned flags, bool optional);
};

class FieldReader {
 public:
  explicit FieldReader(const Value& record);

  template <class T>
  void operator()(std::string_view key, T& member, unsigned flags = 0) {
    const Value* value = find(key, flags);
    if (!value) return;
    if (flags & kLenient) {
      T whole = member;
      if (Codec<T>::Read(*value, whole)) member = std::move(whole);
    } else {
      record(key, Codec<T>::Read(*value, member));
    }
  }

  Result<> Outcome;

 private:
  const Value* find(std::string_view key, unsigned flags);
  void record(std::string_view key, Result<> read);

  const Object* members_;
};

}  // namespace detail

template <Builtin T>
struct Codec<T> {
  static Value Write(const T& source) { return Value(source); }
  static Result<> Read(const Value& value, T& into) { return detail::Read(value, into); }
};

template <std::integral T>
  requires(!Builtin<T>)
struct Codec<T> {
  static Value Write(T source) { return Value(source); }
  static Result<> Read(const Value& value, T& into) {
    const auto number = detail::ReadInteger(value);
    if (!number) return Fail(number.error());
    if (!std::in_range<T>(*number)) return Fail("out of range");
    into = static_cast<T>(*number);
    return {};
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static Value Write(const std::optional<T>& source) { return source ? ToValue(*source) : Value(); }
  static Result<> Read(const Value& value, std::optional<T>& into) {
    into.reset();
    if (value.is_null()) return {};
    into = T{};
    return Codec<T>::Read(value, *into);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Value Write(const std::vector<T>& source) {
    Array items;
    items.reserve(source.size());
    for (const T& item : source) items.push_back(ToValue(item));
    return items;
  }
  static Result<> Read(const Value& value, std::vector<T>& into) {
    if (!value.is_array()) return Fail("expected a list");
    into.clear();
    into.reserve(value.get_array().size());
    for (const Value& item : value.get_array()) {
      if (auto read = Codec<T>::Read(item, into.emplace_back()); !read) return read;
    }
    return {};
  }
};

template <class T>
  requires(std::same_as<typename T::key_type, std::string> && requires { typename T::mapped_type; })
struct Codec<T> {
  static Value Write(const T& source) {
    Object members;
    for (const auto& [key, item] : source) members.emplace(key, ToValue(item));
    return members;
  }
  static Result<> Read(const Value& value, T& into) {
    if (!value.is_object()) return Fail("expected an object");
    into.clear();
    for (const auto& member : value.get_object()) {
      const std::string key(member.key());
      if (auto read = Codec<typename T::mapped_type>::Read(member.value(), into[key]); !read) {
        return Fail(key, std::move(read.error()));
      }
    }
    return {};
  }
};

template <class T>
  requires requires(T& record, detail::FieldWriter& field) { record.Describe(field); }
struct Codec<T> {
  static Value Write(const T& source) {
    detail::FieldWriter writer;
    // One Describe serves both directions, so it cannot be const; the writer only reads.
    const_cast<T&>(source).Describe(writer);
    return std::move(writer.Members);
  }
  static Result<> Read(const Value& value, T& into) {
    detail::FieldReader reader(value);
    into.Describe(reader);
    return std::move(reader.Outcome);
  }
};

}  // namespace fenwa::json
