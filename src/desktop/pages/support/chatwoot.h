#pragma once

#include "desktop/client/account_records.h"

// The Chatwoot widget's addresses and messages. What cannot be used counts as absent, and is returned empty.
namespace fenwa::desktop::Chatwoot {

inline constexpr char kMessageHandler[] = "fenwaChatwoot";

// Gives the widget the object through which it talks to a native application.
QString bridgeScript();

bool isWidget(const QString& address);
bool isToken(const QString& text);

// Under which one user's conversation with one widget is kept.
QString key(const QString& email, const QString& address);
// The address that resumes a conversation.
QString withConversation(const QString& address, const QString& token);

// The conversation token of a message that says that the widget has loaded.
QString loadedToken(const QString& message);
bool isCloseRequest(const QString& message);

// Tells the widget who the user is.
QString setUserScript(const Account& account);

}  // namespace fenwa::desktop::Chatwoot
