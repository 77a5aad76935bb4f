#include "proxy/transport/http_message.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxChunkLine = 8 * 1024;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kBlanks = " \t";

bool isToken(std::string_view text) {
  const auto allowed = [](char c) {
    return c > ' ' && c < 0x7f && !std::string_view("\"(),/:;<=>?@[\\]{}").contains(c);
  };
  return !text.empty() && std::ranges::all_of(text, allowed);
}

bool isLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos; }
bool isVersion(std::string_view text) { return text == "HTTP/1.1" || text == "HTTP/1.0"; }

// Fills in the fields and answers the first line.
std::optional<std::string_view> parseFields(std::string_view text, HttpHead& head) {
  if (!text.ends_with(kHeadEnd)) return std::nullopt;
  const auto lines = Split(TrimSuffix(text, kHeadEnd), kLineEnd);
  if (lines.empty() || !std::ranges::all_of(lines, isLine)) return std::nullopt;
  for (const std::string_view line : std::span(lines).subspan(1)) {
    const auto field = Cut(line, ":");
    if (!field || !isToken(field->first)) return std::nullopt;
    head.Fields.emplace_back(field->first, Trim(field->second, kBlanks));
  }
  return lines[0];
}

Task<Result<HttpHead>> readHead(Stream& stream, Result<HttpHead> (*parse)(std::string_view)) {
  for (size_t searched = 0;;) {
    const std::string_view seen = stream.Peek().substr(0, kMaxHead);
    if (const size_t end = seen.find(kHeadEnd, searched); end != seen.npos) {
      auto head = parse(seen.substr(0, end + kHeadEnd.size()));
      stream.Skip(end + kHeadEnd.size());
      co_return head;
    }
    // Another protocol shows in its first byte; its speaker should not be kept waiting.
    if (!seen.empty() && !isToken(seen.substr(0, 1))) co_return parse({});
    if (seen.size() == kMaxHead) co_return Fail("HTTP head too long");
    searched = seen.size() - std::min(seen.size(), kHeadEnd.size());
    const auto more = co_await stream.Require(seen.size() + 1);
    if (!more) co_return Fail(more.error());
  }
}

}  // namespace

std::string_view HttpHead::Get(std::string_view name) const {
  const auto field = std::ranges::find_if(Fields, [&](const auto& f) { return EqualFold(f.first, name); });
  return field == Fields.end() ? std::string_view() : field->second;
}

bool HttpHead::HasToken(std::string_view name, std::string_view token) const {
  const auto matches = [&](std::string_view item) { return EqualFold(Trim(item, kBlanks), token); };
  return std::ranges::any_of(Fields, [&](const auto& field) {
    return EqualFold(field.first, name) && std::ranges::any_of(Split(field.second, ","), matches);
  });
}

void HttpHead::Remove(std::string_view name) {
  std::erase_if(Fields, [&](const auto& field) { return EqualFold(field.first, name); });
}

void HttpHead::Set(std::string name, std::string value) {
  const auto first = std::ranges::find_if(Fields, [&](const auto& f) { return EqualFold(f.first, name); });
  const auto place = first - Fields.begin();
  Remove(name);
  Fields.emplace(Fields.begin() + place, std::move(name), std::move(value));
}

std::string HttpHead::String() const {
  std::string text = Method.empty() ? fmt::format("{} {} {}\r\n", Version, Status, Reason)
                                    : fmt::format("{} {} {}\r\n", Method, Target, Version);
  for (const auto& [name, value] : Fields) text += fmt::format("{}: {}\r\n", name, value);
  return text += kLineEnd;
}

Result<HttpHead> ParseRequest(std::string_view text) {
  HttpHead head;
  const auto words = Split(parseFields(text, head).value_or(""), " ");
  if (words.size() != 3 || !isToken(words[0]) || words[1].empty() || !isVersion(words[2])) {
    return Fail("malformed HTTP request");
  }
  head.Method = words[0];
  head.Target = words[1];
  head.Version = words[2];
  return head;
}

Result<HttpHead> ParseResponse(std::string_view text) {
  HttpHead head;
  const std::string_view line = parseFields(text, head).value_or("");
  const auto words = Split(line, " ");
  if (words.size() >= 2 && isVersion(words[0]) && words[1].size() == 3)
    head.Status = ParseInt<int>(words[1]).value_or(0);
  if (head.Status < 100) return Fail("malformed HTTP response");
  head.Version = words[0];
  head.Reason = Trim(line.substr(words[0].size() + 4), kBlanks);
  return head;
}

Task<Result<HttpHead>> ReadRequest(Stream& stream) { return readHead(stream, ParseRequest); }
Task<Result<HttpHead>> ReadResponse(Stream& stream) { return readHead(stream, ParseResponse); }

Result<HttpBody> HttpBody::framed(const HttpHead& head, State otherwise) {
  std::optional<HttpBody> body;
  for (const auto& [name, value] : head.Fields) {
    std::optional<HttpBody> said;
    if (EqualFold(name, "Transfer-Encoding")) {
      if (!EqualFold(value, "chunked")) return Fail("unsupported transfer encoding");
      said = HttpBody(State::ChunkSize);
    } else if (EqualFold(name, "Content-Length")) {
      const auto length = ParseInt<uint64_t>(value);
      if (!length) return Fail("bad content length");
      said = HttpBody(*length > 0 ? State::Counted : State::Done, *length);
    } else {
      continue;
    }
    if (body && (body->state_ != said->state_ || body->left_ != said->left_))
      return Fail("ambiguous body length");
    body = said;
  }
  return body.value_or(HttpBody(otherwise));
}

Result<HttpBody> HttpBody::OfRequest(const HttpHead& request) { return framed(request, State::Done); }

Result<HttpBody> HttpBody::OfResponse(const HttpHead& response, std::string_view requestMethod) {
  const int status = response.Status;
  if (requestMethod == "HEAD" || status < 200 || status == 204 || status == 304) return HttpBody(State::Done);
  return framed(response, State::Unbounded);
}

Result<size_t> HttpBody::Scan(std::string_view bytes, std::string* content) {
  size_t used = 0;
  while (!Done() && used < bytes.size()) {
    const std::string_view rest = bytes.substr(used);
    if (state_ == State::Unbounded || state_ == State::Counted || state_ == State::ChunkData) {
      const std::string_view data = EndsWithStream() ? rest : rest.substr(0, left_);
      if (content) content->append(data);
      used += data.size();
      if (!EndsWithStream()) {
        left_ -= data.size();
        if (left_ == 0) state_ = state_ == State::Counted ? State::Done : State::ChunkEnd;
      }
      continue;
    }
    const size_t end = rest.substr(0, kMaxChunkLine).find(kLineEnd);
    if (end == rest.npos && rest.size() >= kMaxChunkLine) return Fail("malformed chunk");
    if (end == rest.npos) break;
    if (const auto taken = takeLine(rest.substr(0, end)); !taken) return Fail(taken.error());
    used += end + kLineEnd.size();
  }
  return used;
}

Result<> HttpBody::takeLine(std::string_view line) {
  if (!isLine(line) || (state_ == State::ChunkEnd && !line.empty())) return Fail("malformed chunk");
  if (state_ == State::ChunkEnd) {
    state_ = State::ChunkSize;
  } else if (state_ == State::Trailer) {
    if (line.empty()) state_ = State::Done;
  } else {
    const auto size = ParseInt<uint64_t>(Trim(line.substr(0, line.find(';')), kBlanks), 16);
    if (!size) return Fail("malformed chunk");
    left_ = *size;
    state_ = left_ > 0 ? State::ChunkData : State::Trailer;
  }
  return {};
}

Task<Result<std::string>> ReadContent(Stream& stream, const HttpHead& response, size_t limit) {
  auto body = HttpBody::OfResponse(response, "GET");
  if (!body) co_return Fail(body.error());
  for (std::string content;;) {
    const auto used = body->Scan(stream.Peek(), &content);
    if (!used) co_return Fail(used.error());
    stream.Skip(*used);
    if (content.size() > limit) co_return Fail("HTTP body too long");
    if (body->Done()) co_return content;
    const auto more = co_await stream.Fill();
    if (!more) co_return Fail(more.error());
    if (!*more && body->EndsWithStream()) co_return content;
    if (!*more) co_return Fail(std::string(failure::kEof));
  }
}

}  // namespace fenwa::proxy
