/*
 * Finds the lines of a start-up file that do nothing but point proxies at dead local endpoints.
 * The text is split into lines, those in the middle of a command are passed over, and each of the
 * rest is parsed into assignments whose values are mapped to endpoints and put to the caller's
 * test. The parsing helpers consume a view from its front, so each call starts where the last one
 * stopped. One piece that cannot be read literally rules out its whole line, because a line is
 * commented out whole.
 */
#include "desktop/model/proxy_env_lines.h"

#include <algorithm>

#include <QRegularExpression>
#include <QStringDecoder>

namespace fenwa::desktop::ProxyEnv {
namespace {

bool isBlank(QChar c) { return c == ' ' || c == '\t'; }

bool hasAnyOf(QStringView text, QStringView characters) {
  return std::ranges::any_of(text, [&](QChar c) { return characters.contains(c); });
}

// Removes the longest run of such characters from the front of `rest`, and answers it.
QStringView takeWhile(QStringView& rest, bool (*matches)(QChar)) {
  const QStringView run = rest.first(std::ranges::find_if_not(rest, matches) - rest.begin());
  rest = rest.sliced(run.size());
  return run;
}

QStringView takeWord(QStringView& rest) {
  return takeWhile(rest, [](QChar c) { return !isBlank(c); });
}

// Takes one value, either bare or wholly inside one pair of quotes; text that touches the closing
// quote gives none. A dollar sign, backtick or backslash is refused in double quotes, where the
// shell would interpret it, but is literal in single quotes.
std::optional<QStringView> takeLiteral(QStringView& rest) {
  if (!rest.startsWith('"') && !rest.startsWith('\'')) {
    const QStringView word = takeWord(rest);
    return hasAnyOf(word, u"$`\\;&|<>()\"'") ? std::nullopt : std::optional(word);
  }
  const QChar quote = rest.front();
  const qsizetype end = rest.indexOf(quote, 1);
  if (end < 0) return std::nullopt;
  const QStringView quoted = rest.sliced(1, end - 1);
  rest = rest.sliced(end + 1);
  if (!rest.isEmpty() && !isBlank(rest.front())) return std::nullopt;
  return quote == '"' && hasAnyOf(quoted, uR"($`\)") ? std::nullopt : std::optional(quoted);
}

int defaultPort(const QString& scheme) {
  static const QStringList socks{"socks", "socks4", "socks4a", "socks5", "socks5h"};
  if (scheme == "https") return 443;
  return socks.contains(scheme) ? 1080 : 80;
}

// Follows just enough of the shell's grammar to tell whether the lines so far leave a command unfinished.
class CommandReader {
 public:
  bool isUnfinished() const { return joinsNext_ || !quote_.isNull() || !documentEnd_.isEmpty(); }

  void read(QStringView line) {
    // Inside a here-document quotes and operators are plain text, so a line is only compared with
    // the end word.
    if (!documentEnd_.isEmpty()) {
      if (line.trimmed() == documentEnd_) documentEnd_.clear();
      return;
    }
    qsizetype at = 0;
    for (; at < line.size(); ++at) {
      const QChar c = line[at];
      const QChar before = at > 0 ? line[at - 1] : QChar(' ');
      if (c == '\\' && quote_ != '\'') {
        ++at;
      } else if (!quote_.isNull()) {
        if (c == quote_) quote_ = {};
      } else if (c == '"' || c == '\'') {
        quote_ = c;
      } else if (c == '#' && isBlank(before)) {
        break;
      } else if (c == '<' && before != '<' && line.sliced(at).startsWith(u"<<")) {
        beginDocument(line.sliced(at + 2));
      }
    }
    // A final backslash skips past the end: in a line of 5 characters it takes `at` from 4 to 6,
    // while any other line leaves it at 5 or, at a comment, lower.
    const bool endsInBackslash = at > line.size();
    const QStringView code = line.left(at).trimmed();
    // An operator goes on waiting for its right side across blank lines and comments.
    if (!code.isEmpty()) awaitsOperand_ = code.endsWith('|') || code.endsWith(u"&&");
    joinsNext_ = endsInBackslash || awaitsOperand_;
  }

 private:
  // Strips the dash and the quoting before the end word, so <<-'EOF' waits for EOF. After <<< the
  // rest still starts with <, the word is empty and no document begins.
  void beginDocument(QStringView rest) {
    takeWhile(rest, [](QChar c) { return QStringView(u"- \t\"'\\").contains(c); });
    const QStringView word = takeWhile(rest, [](QChar c) { return c.isLetterOrNumber() || c == '_'; });
    // "1 << 4" is arithmetic.
    if (!word.isEmpty() && !word.front().isDigit()) documentEnd_ = word.toString();
  }

  QChar quote_;
  QString documentEnd_;
  bool awaitsOperand_ = false;
  bool joinsNext_ = false;
};

}  // namespace

// An IPv6 host needs brackets to set it off from the port: ::1 and 8080 give [::1]:8080.
QString Endpoint::display() const {
  return (host.contains(':') ? '[' + host + ']' : host) + ':' + QString::number(port);
}

std::optional<QString> decoded(std::string_view bytes) {
  // The flag keeps a leading byte order mark as a character instead of dropping it. The comparison
  // below then rejects input in which the decoder had to replace bytes. Both matter because the
  // file is written back from this text.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder.decode(QByteArrayView(bytes));
  return text.toStdString() == bytes ? std::optional(text) : std::nullopt;
}

const QStringList& proxyNames() {
  static const QStringList names{"all_proxy", "ftp_proxy", "http_proxy", "https_proxy", "rsync_proxy"};
  return names;
}

// Each round takes a name, the equals sign and a value, so "export a=1 b=2 # x" gives two pairs. A
// piece that does not fit, such as the command in "a=1 make", discards the pairs already read. An
// indented line gives none, as its first character must be a letter or an underscore.
std::vector<Assignment> assignments(QStringView line) {
  if (line.endsWith('\r')) line.chop(1);
  if (line.isEmpty() || (!line.front().isLetter() && line.front() != '_')) return {};
  if (line.startsWith(u"export ") || line.startsWith(u"export\t")) takeWord(line);

  std::vector<Assignment> pairs;
  while (true) {
    takeWhile(line, isBlank);
    if (line.isEmpty() || line.front() == '#') return pairs;
    const QStringView name = takeWhile(line, [](QChar c) { return c.isLetterOrNumber() || c == '_'; });
    if (name.isEmpty() || name.front().isNumber() || !line.startsWith('=')) return {};
    line = line.sliced(1);
    const auto value = takeLiteral(line);
    if (!value) return {};
    pairs.push_back({name.toString(), value->toString()});
  }
}

std::optional<Endpoint> localEndpoint(const QString& value) {
  static const QRegularExpression kAuthority(QRegularExpression::anchoredPattern(
      R"((?|\[(127\.0\.0\.1|localhost|::1)\](?::([0-9]+))?|(127\.0\.0\.1|localhost)(?::([0-9]+))?|(::1):([0-9]+)))"));
  QStringView rest = value;
  takeWhile(rest, isBlank);
  const QString address = takeWord(rest).toString().toLower();
  const bool hasScheme = address.contains("://");
  const QString location = hasScheme ? address.section("://", 1) : address;
  const auto match = kAuthority.match(location.section('@', -1).section('/', 0, 0));
  if (!match.hasMatch()) return std::nullopt;
  const QString scheme = hasScheme ? address.section("://", 0, 0) : "http";
  const int port = match.hasCaptured(2) ? match.captured(2).toInt() : defaultPort(scheme);
  if (port < 1 || port > 65535) return std::nullopt;
  return Endpoint{match.captured(1), port};
}

std::optional<QString> deadLine(const QString& line, const DeadTest& isDead) {
  std::optional<QString> first;
  for (const auto& [written, value] : assignments(line)) {
    const QString name = written.toLower();
    // Neither spares nor condemns a line: beside a dead proxy it goes along, and alone it leaves
    // `first` empty.
    if (name == "no_proxy") continue;
    const auto endpoint = proxyNames().contains(name) ? localEndpoint(value) : std::nullopt;
    if (!endpoint || !isDead(*endpoint)) return std::nullopt;
    if (!first) first = endpoint->display();
  }
  return first;
}

std::vector<Line> deadLines(const QString& text, const DeadTest& isDead) {
  const QStringList lines = text.split('\n');
  const std::vector<bool> continues = continuations(lines);
  std::vector<Line> dead;
  for (qsizetype index = 0; index < lines.size(); ++index) {
    if (continues[static_cast<size_t>(index)]) continue;
    if (const auto endpoint = deadLine(lines[index], isDead))
      dead.push_back({index, lines[index], *endpoint});
  }
  return dead;
}

std::vector<bool> continuations(const QStringList& lines) {
  std::vector<bool> continues;
  CommandReader reader;
  for (QStringView line : lines) {
    // Recorded before the line is read, because the flag tells what the lines above left open: a
    // line ending in a backslash gets false and the one after it true.
    continues.push_back(reader.isUnfinished());
    reader.read(line.endsWith('\r') ? line.chopped(1) : line);
  }
  return continues;
}

}  // namespace fenwa::desktop::ProxyEnv
