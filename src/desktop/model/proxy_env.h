#pragma once

#include <QDateTime>

#include "base/result.h"
#include "desktop/model/proxy_env_lines.h"

// Proxy variables, in the user's start-up files and in launchd, that point at a local port where nothing
// listens any more: they cut the terminal's programs off from the network. Every function here blocks.
namespace fenwa::desktop::ProxyEnv {

struct FileFinding {
  QString path;  // As shown: "~/.zshrc".
  QString url;   // Where it really is, with links resolved.
  bool dotenv = false;
  std::vector<Line> lines;

  bool operator==(const FileFinding&) const = default;
};

struct LaunchdFinding {
  QString name;
  QString endpoint;

  bool operator==(const LaunchdFinding&) const = default;
};

struct Findings {
  std::vector<FileFinding> files;
  std::vector<LaunchdFinding> launchd;

  bool isEmpty() const { return files.empty() && launchd.empty(); }
  QStringList places() const;
  QStringList endpoints() const;
  // The same for the same settings, wherever in their files they stand. A SHA-256, because the lines may hold
  // passwords.
  QString fingerprint() const;

  bool operator==(const Findings&) const = default;
};

struct Result {
  int lines = 0;  // Lines commented out and variables removed.
  QStringList backups;
  QStringList failed;

  bool operator==(const Result&) const = default;
};

using LaunchdReader = std::function<QString(const QString& name)>;
using LaunchdWriter = std::function<fenwa::Result<>(const QString& name)>;

// Whether connections are refused on every address of the host. Any other failure counts as alive.
bool refused(const Endpoint& endpoint);

// Never fails: what cannot be read yields no finding. Tests each endpoint once.
Findings scan(const QString& home, const DeadTest& isDead, const LaunchdReader& launchd);

// Comments out the lines that are still there and removes the variables. A file is replaced in one step, only
// once its backup exists, and no copy of it is ever open to more users than the file itself.
Result clear(const Findings& findings, const QString& app, const QDateTime& now,
             const LaunchdWriter& unsetenv);

}  // namespace fenwa::desktop::ProxyEnv
