#pragma once

#include <QHash>

#include "desktop/model/settings.h"
#include "desktop/pages/support/chat_plugin.h"

namespace fenwa::desktop {

// The tokens that resume Chatwoot conversations, by Chatwoot::key. They are kept in the keychain, and in
// memory for a system that has none; never in the user defaults.
class ConversationTokens {
 public:
  ConversationTokens(Keychain& keychain, Settings& defaults) : keychain_(keychain), defaults_(defaults) {}

  // Yields a well-formed token or an empty text, unless `owner` is gone. It must not outlive this object.
  void read(const QString& key, QObject* owner, std::function<void(const QString&)> done);
  void store(const QString& key, const QString& token);

 private:
  QString moveFromDefaults(const QString& key);

  Keychain& keychain_;
  Settings& defaults_;
  QHash<QString, QString> stored_;
};

}  // namespace fenwa::desktop
