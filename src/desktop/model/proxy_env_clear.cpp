#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <QFile>
#include <QRegularExpression>

#include "desktop/model/proxy_env.h"

namespace fenwa::desktop::ProxyEnv {
namespace {

// What one clean-up signs its changes with.
struct Signature {
  QString note;
  QString stamp;
};

// Where the line stands now: the file may have been edited since the scan.
std::optional<qsizetype> locate(const Line& line, const QStringList& lines,
                                const std::vector<bool>& continues) {
  const auto isAt = [&](qsizetype index) {
    return index < lines.size() && lines[index] == line.text && !continues[static_cast<size_t>(index)];
  };
  if (isAt(line.index)) return line.index;
  for (qsizetype index = 0; index < lines.size(); ++index) {
    if (isAt(index)) return index;
  }
  return std::nullopt;
}

int commentOut(QStringList& lines, const FileFinding& file, const QString& note) {
  const std::vector<bool> continues = continuations(lines);
  // The no-op keeps a shell block valid whose only command this was.
  const QString prefix = file.dotenv ? "# " : ": # ";
  int changed = 0;
  for (const Line& line : file.lines) {
    const auto index = locate(line, lines, continues);
    if (!index) continue;
    lines[*index] = prefix + note + " 已停用（" + line.endpoint + " 没有程序在运行）: " + line.text;
    ++changed;
  }
  return changed;
}

// Never replaces a file, is private until it is whole, and leaves nothing behind when it fails.
fenwa::Result<> create(const QString& path, const QByteArray& bytes, mode_t mode) {
  QFile file(path);
  if (!file.open(QFile::NewOnly | QFile::Unbuffered, QFile::ReadOwner | QFile::WriteOwner))
    return Fail(file.errorString().toStdString());
  if (file.write(bytes) != bytes.size() || ::fsync(file.handle()) != 0) {
    const QString reason = qt_error_string();
    file.remove();
    return Fail(reason.toStdString());
  }
  ::fchmod(file.handle(), mode);
  return {};
}

// Not WriteFileAtomic: its temporary name may be that of one of the user's own files.
fenwa::Result<> replace(const QString& path, const QString& draft, const QByteArray& bytes, mode_t mode) {
  if (auto created = create(draft, bytes, mode); !created) return created;
  if (std::rename(QFile::encodeName(draft), QFile::encodeName(path)) == 0) return {};
  const QString reason = qt_error_string();
  QFile::remove(draft);
  return Fail(reason.toStdString());
}

// How many lines it has commented out.
fenwa::Result<int> clearFile(const FileFinding& finding, const Signature& signature) {
  QFile file(finding.url);
  const QByteArray original = file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
  if (file.error() != QFile::NoError) return Fail(file.errorString().toStdString());
  const auto text = decoded(original.toStdString());
  if (!text) return Fail(qt_error_string(EILSEQ).toStdString());

  QStringList lines = text->split('\n');
  const int changed = commentOut(lines, finding, signature.note);
  if (changed == 0) return 0;

  struct stat info = {};
  const mode_t mode = ::fstat(file.handle(), &info) == 0 ? info.st_mode & 07777 : 0600;
  auto written = create(finding.url + ".bak-" + signature.stamp, original, mode);
  if (written) {
    written = replace(finding.url, finding.url + ".new-" + signature.stamp, lines.join('\n').toUtf8(), mode);
  }
  if (!written) return Fail(written.error());
  return changed;
}

}  // namespace

Result clear(const Findings& findings, const QString& app, const QDateTime& now,
             const LaunchdWriter& unsetenv) {
  // A line break in the name would end the comment, and what follows it would be run.
  static const QRegularExpression kControls(R"([\p{Cc}\p{Zl}\p{Zp}])");
  const Signature signature{QString(app).replace(kControls, " ") + ' ' + now.toString("yyyy-MM-dd"),
                            now.toString("yyyyMMdd-HHmmss")};
  Result result;
  const auto noteFailure = [&](const QString& place, const Error& error) {
    result.failed << place + "：" + QString::fromStdString(error.Message);
  };

  for (const FileFinding& file : findings.files) {
    const auto changed = clearFile(file, signature);
    if (!changed) {
      noteFailure(file.path, changed.error());
    } else if (*changed > 0) {
      result.lines += *changed;
      result.backups << file.path + ".bak-" + signature.stamp;
    }
  }
  for (const LaunchdFinding& variable : findings.launchd) {
    if (const auto removed = unsetenv(variable.name)) {
      ++result.lines;
    } else {
      noteFailure("launchctl " + variable.name, removed.error());
    }
  }
  return result;
}

}  // namespace fenwa::desktop::ProxyEnv
