/*
 * Combines the typed text, the accepted suffixes and the chosen suffix into one address, and words
 * the first reason why it cannot be used. With no suffixes the typed text is the address;
 * otherwise an accepted typed domain wins over the chosen suffix.
 */
#include "desktop/pages/auth/registration_address.h"

#include "desktop/i18n/format.h"
#include "desktop/i18n/text.h"
#include "desktop/pages/credentials.h"

namespace fenwa::desktop {
namespace {

QString withoutEdges(QString text, QStringView characters) {
  while (!text.isEmpty() && characters.contains(text.front())) text.remove(0, 1);
  while (!text.isEmpty() && characters.contains(text.back())) text.chop(1);
  return text;
}

}  // namespace

QStringList RegistrationAddress::suffixesOf(const QStringList& listed) {
  QStringList suffixes;
  // Both "mail.com" and " @mail.com" become "@mail.com".
  for (const QString& entry : listed) suffixes += '@' + withoutEdges(Format::withoutEdgeSpaces(entry), u"@");
  return suffixes;
}

QString RegistrationAddress::typedSuffix() const {
  const QString domain = typedDomain();
  for (const QString& suffix : suffixes) {
    if (!domain.isEmpty() && suffix.mid(1).toLower() == domain) return suffix;
  }
  return {};
}

QString RegistrationAddress::address() const {
  if (suffixes.isEmpty()) return Format::withoutEdgeSpaces(typed);
  return prefix() + '@' + (typedSuffix().isEmpty() ? chosenSuffix.mid(1) : typedDomain());
}

QString RegistrationAddress::problem() const {
  if (!suffixes.isEmpty()) {
    if (prefix().isEmpty()) return "请输入邮箱前缀"_t;
    if (!typedDomain().isEmpty() && typedSuffix().isEmpty())
      return "不支持该邮箱后缀，请在右侧选择邮箱后缀，无需手动填写"_t;
  }
  if (address().isEmpty()) return "请输入邮箱地址"_t;
  return isEmailAddress(address()) ? QString() : "请输入正确的邮箱地址"_t.str();
}

QString RegistrationAddress::prefix() const { return Format::withoutEdgeSpaces(typed).section('@', 0, 0); }

QString RegistrationAddress::typedDomain() const {
  return withoutEdges(Format::withoutEdgeSpaces(typed).section('@', 1), u" @").toLower();
}

}  // namespace fenwa::desktop
