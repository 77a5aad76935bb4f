#pragma once

#include <exception>
#include <string_view>

#include <QByteArray>
#include <QString>

namespace fenwa::desktop {

// The failure of a call to the core.
class CoreError : public std::exception {
 public:
  CoreError(QString kind, QString message)
      : kind(std::move(kind)), message(std::move(message)), utf8_(this->message.toUtf8()) {}

  // Takes one of the kinds in protocol/error_kinds.h.
  bool is(std::string_view wanted) const { return kind == QLatin1String(wanted.data(), std::ssize(wanted)); }
  const char* what() const noexcept override { return utf8_.constData(); }

  QString kind;     // Empty for a failure of no particular kind.
  QString message;  // Already in the user's language.

 private:
  QByteArray utf8_;
};

}  // namespace fenwa::desktop
