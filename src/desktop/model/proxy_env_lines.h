#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QStringList>

// Reading proxy variables out of the text of a shell's start-up file. Pure functions that take any text, in
// linear time. Whatever a shell would have to evaluate is passed over rather than guessed at.
namespace fenwa::desktop::ProxyEnv {

struct Assignment {
  QString name;
  QString value;

  bool operator==(const Assignment&) const = default;
};

struct Endpoint {
  QString host;  // "127.0.0.1", "localhost" or "::1"
  int port = 0;

  QString display() const;
};

struct Line {
  qsizetype index = 0;
  QString text;  // As it stands, with its "\r" if it has one.
  QString endpoint;

  bool operator==(const Line&) const = default;
};

using DeadTest = std::function<bool(const Endpoint&)>;

// A file's bytes as a text that encodes back to exactly those bytes; none when they are not UTF-8.
std::optional<QString> decoded(std::string_view bytes);

// In lower case, sorted.
const QStringList& proxyNames();

// Empty unless the line is nothing but literal assignments, with or without "export" and a comment.
std::vector<Assignment> assignments(QStringView line);

// Where a variable's value points, if that is this machine.
std::optional<Endpoint> localEndpoint(const QString& value);

// The line's first endpoint, when it sets proxies that are all dead, and nothing else.
std::optional<QString> deadLine(const QString& line, const DeadTest& isDead);

// Never one that continues the line before it.
std::vector<Line> deadLines(const QString& text, const DeadTest& isDead);

// For each line, whether it belongs to a command begun above it: after a backslash, "|", "||" or "&&", or
// inside a quotation or a here-document.
std::vector<bool> continuations(const QStringList& lines);

}  // namespace fenwa::desktop::ProxyEnv
