/*
 * Reads a fixed list of start-up files and the launchd variables, and gathers the settings that
 * point at dead local ports. The files come first, and only those with dead lines are kept; then
 * the reader is asked for every proxy name in lower and upper case. Both passes share one table of
 * test results, keyed by the endpoint's displayed form. Places, endpoints and fingerprint are all
 * derived from the two resulting lists.
 */
#include <algorithm>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>

#include "base/file.h"
#include "base/unique_fd.h"
#include "desktop/model/proxy_env.h"
#include "platform/socket_address.h"

namespace fenwa::desktop::ProxyEnv {
namespace {

constexpr std::string_view kDotenvFile = ".codex/.env";
constexpr std::string_view kFiles[] = {kDotenvFile, ".zshenv",       ".zprofile", ".zshrc",
                                       ".zlogin",   ".bash_profile", ".bashrc",   ".profile"};
constexpr qint64 kSizeLimit = 1 << 20;

bool refusedOne(std::string_view host, int port) {
  const platform::SocketAddress address(*IP::Parse(host), static_cast<uint16_t>(port));
  const UniqueFd socket(::socket(address.Family(), SOCK_STREAM, 0));
  if (!socket) return false;
  const timeval limit{.tv_sec = 1, .tv_usec = 0};
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return ::connect(socket.Get(), address.Data(), address.Size()) != 0 && errno == ECONNREFUSED;
}

FileFinding scanFile(const QString& home, std::string_view name, const DeadTest& isDead) {
  const QString relative = QString::fromUtf8(name);
  const QFileInfo file(home + '/' + relative);
  // The canonical path follows symbolic links, so clearing a linked file replaces its target and
  // leaves the link in place.
  FileFinding finding{"~/" + relative, file.canonicalFilePath(), name == kDotenvFile, {}};
  if (file.size() >= kSizeLimit) return finding;
  // What cannot be read becomes an empty text, which has no dead lines.
  const auto text = decoded(ReadFile(finding.url.toStdString()).value_or(""));
  if (text) finding.lines = deadLines(*text, isDead);
  return finding;
}

}  // namespace

QStringList Findings::places() const {
  QStringList places;
  for (const FileFinding& file : files) places << file.path;
  if (!launchd.empty()) places << "launchctl";
  return places;
}

QStringList Findings::endpoints() const {
  QStringList endpoints;
  for (const FileFinding& file : files) {
    for (const Line& line : file.lines) endpoints << line.endpoint;
  }
  for (const LaunchdFinding& variable : launchd) endpoints << variable.endpoint;
  endpoints.removeDuplicates();
  return endpoints;
}

QString Findings::fingerprint() const {
  QByteArrayList entries;
  for (const FileFinding& file : files) {
    // The line's index is left out and the entries are sorted, so moving a setting within its file
    // keeps the digest, while changing its text does not.
    for (const Line& line : file.lines) entries << (file.path + '\n' + line.text).toUtf8();
  }
  for (const auto& [name, endpoint] : launchd) entries << ("launchctl\n" + name + '=' + endpoint).toUtf8();
  std::ranges::sort(entries, std::less());
  return QCryptographicHash::hash(entries.join("\n\n"), QCryptographicHash::Sha256).toHex();
}

bool refused(const Endpoint& endpoint) {
  // A localhost endpoint must be refused on both addresses, since a program may listen on just
  // one; a literal address skips the other test.
  return (endpoint.host == "::1" || refusedOne("127.0.0.1", endpoint.port)) &&
         (endpoint.host == "127.0.0.1" || refusedOne("::1", endpoint.port));
}

Findings scan(const QString& home, const DeadTest& isDead, const LaunchdReader& launchd) {
  QHash<QString, bool> tested;
  const DeadTest isDeadOnce = [&](const Endpoint& endpoint) {
    const QString key = endpoint.display();
    if (!tested.contains(key)) tested[key] = isDead(endpoint);
    return tested[key];
  };

  Findings findings;
  for (const std::string_view name : kFiles) {
    FileFinding file = scanFile(home, name, isDeadOnce);
    if (!file.lines.empty()) findings.files.push_back(std::move(file));
  }
  for (const QString& lowerCase : proxyNames()) {
    for (const QString& name : {lowerCase, lowerCase.toUpper()}) {
      const auto endpoint = localEndpoint(launchd(name).trimmed());
      if (endpoint && isDeadOnce(*endpoint)) findings.launchd.push_back({name, endpoint->display()});
    }
  }
  return findings;
}

}  // namespace fenwa::desktop::ProxyEnv
