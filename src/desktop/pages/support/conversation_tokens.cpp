/*
 * Looks for a token in memory, then in the keychain, and last in the user defaults, from where a
 * usable one is moved to the other two.
 */
#include "desktop/pages/support/conversation_tokens.h"

#include "desktop/pages/support/chatwoot.h"

namespace fenwa::desktop {

void ConversationTokens::read(const QString& key, QObject* owner, std::function<void(const QString&)> done) {
  // This answer comes before read() returns, while one from the keychain comes later, so callers
  // must be ready for both.
  if (stored_.contains(key)) return done(stored_.value(key));
  keychain_.read(key, owner, [this, key, done = std::move(done)](const QString& item) {
    const QString token = item.isEmpty() ? moveFromDefaults(key) : item;
    // Whatever its source, an item of the wrong shape is reported as no token.
    done(Chatwoot::isToken(token) ? token : QString());
  });
}

void ConversationTokens::store(const QString& key, const QString& token) {
  stored_.insert(key, token);
  keychain_.write(key, token);
}

// Earlier versions kept the tokens there.
QString ConversationTokens::moveFromDefaults(const QString& key) {
  const QByteArray name = key.toUtf8();
  const Setting<QString> entry{name.constData()};
  const QString token = defaults_.get(entry);
  // Stored before it is removed. A malformed entry is neither moved nor deleted.
  if (Chatwoot::isToken(token)) {
    store(key, token);
    defaults_.remove(entry);
  }
  return token;
}

}  // namespace fenwa::desktop
