#include "base/json.h"

#include <cmath>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "base/text.h"

namespace fenwa::json {
namespace {

void write(const Value& value, std::string& out);

void writeText(std::string_view text, std::string& out) {
  out += boost::json::serialize(boost::json::string_view(text));
}

template <class Items, class WriteItem>
void writeList(char open, const Items& items, char close, std::string& out, WriteItem writeItem) {
  out += open;
  for (const auto& item : items) {
    if (&item != &*items.begin()) out += ',';
    writeItem(item);
  }
  out += close;
}

// Boost writes 2.5 as "2.5E0" and infinity as a word, so real numbers are written here.
void write(const Value& value, std::string& out) {
  if (const auto* members = value.if_object()) {
    writeList('{', *members, '}', out, [&](const auto& member) {
      writeText(member.key(), out);
      out += ':';
      write(member.value(), out);
    });
  } else if (const auto* items = value.if_array()) {
    writeList('[', *items, ']', out, [&](const Value& item) { write(item, out); });
  } else if (const auto* real = value.if_double()) {
    out += std::isfinite(*real) ? fmt::to_string(*real) : "null";
  } else {
    out += boost::json::serialize(value);
  }
}

bool isEmpty(const Value& value) {
  if (const auto* members = value.if_object()) return members->empty();
  if (const auto* items = value.if_array()) return items->empty();
  if (const auto* text = value.if_string()) return text->empty();
  if (const auto* flag = value.if_bool()) return !*flag;
  return value.is_null() || value.to_number<double>() == 0;
}

}  // namespace

Result<Value> Parse(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = 128;
  boost::json::error_code error;
  Value value = boost::json::parse(text, error, {}, options);
  if (error == boost::json::error::syntax) value = boost::json::parse(ValidUtf8(text), error, {}, options);
  if (error) return Fail("invalid JSON: " + error.message());
  return value;
}

std::string Serialize(const Value& value) {
  std::string out;
  write(value, out);
  return ValidUtf8(out);
}

namespace detail {

Result<> Read(const Value& value, bool& into) {
  if (!value.is_bool()) return Fail("expected true or false");
  into = value.get_bool();
  return {};
}

Result<> Read(const Value& value, double& into) {
  if (!value.is_number()) return Fail("expected a number");
  into = value.to_number<double>();
  return {};
}

Result<> Read(const Value& value, std::string& into) {
  if (!value.is_string()) return Fail("expected a text");
  into.assign(value.get_string().data(), value.get_string().size());
  return {};
}

Result<> Read(const Value& value, Value& into) {
  into = value;
  return {};
}

Result<> Read(const Value& value, Object& into) {
  if (!value.is_object()) return Fail("expected an object");
  into = value.get_object();
  return {};
}

Result<int64_t> ReadInteger(const Value& value) {
  if (value.is_int64()) return value.get_int64();
  if (const auto* real = value.if_double(); real && std::abs(*real) < 0x1p63 && std::trunc(*real) == *real) {
    return static_cast<int64_t>(*real);
  }
  return Fail("expected an integer");
}

void FieldWriter::add(std::string_view key, Value value, unsigned flags, bool optional) {
  // An optional that holds 0 or an empty record has a value.
  if ((flags & (kOmitEmpty | kNullEmpty)) && (optional ? value.is_null() : isEmpty(value))) {
    if (flags & kOmitEmpty) return;
    value = nullptr;
  }
  Members.insert_or_assign(key, std::move(value));
}

FieldReader::FieldReader(const Value& record) : members_(record.if_object()) {
  if (!members_) Outcome = Fail("expected an object");
}

const Value* FieldReader::find(std::string_view key, unsigned flags) {
  if (!Outcome) return nullptr;
  const Value* value = members_->if_contains(key);
  if (value && !value->is_null()) return value;
  if (flags & kRequired) record(key, Fail("missing"));
  return nullptr;
}

void FieldReader::record(std::string_view key, Result<> read) {
  if (!read) Outcome = Fail(key, std::move(read.error()));
}

}  // namespace detail
}  // namespace fenwa::json
