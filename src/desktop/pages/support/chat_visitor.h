#pragma once

#include <QUuid>

#include "desktop/client/account_records.h"

// The user as the chat services get to know them. None of it is translated.
namespace fenwa::desktop {

// The same for every spelling of one e-mail address; "guest" without one.
QString visitorIdentity(const QString& email);

// Names that identity's cookies and web storage.
QUuid profileID(const QString& email);

struct AccountRow {
  QString label;
  QString attribute;
  QString value;
};
QList<AccountRow> accountRows(const Account& account);

// A string literal that is safe in a script, in JSON and in HTML.
QString js(const QString& text);

}  // namespace fenwa::desktop
