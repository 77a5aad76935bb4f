#pragma once

#include "desktop/pages/support/chat_plugin.h"

namespace fenwa::desktop {

// The login keychain on macOS, the desktop's secret service elsewhere. It never falls back on a plain file.
class SystemKeychain final : public Keychain {
 public:
  void read(const QString& key, QObject* owner, std::function<void(const QString&)> done) override;
  void write(const QString& key, const QString& secret) override;
};

}  // namespace fenwa::desktop
