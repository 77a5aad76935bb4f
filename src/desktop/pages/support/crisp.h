#pragma once

#include <QUrl>

#include "desktop/client/account_records.h"

// Signing in to a Crisp chat page.
namespace fenwa::desktop::Crisp {

// By its host alone: only such a page may be given the script.
bool isPage(const QUrl& url);

// A Crisp address with the user's e-mail; any other as it is.
QString withEmail(const QString& address, const QString& email);

// Waits for the page's command queue, introduces the user if the account has an e-mail, and opens the chat.
QString script(const Account& account);

}  // namespace fenwa::desktop::Crisp
