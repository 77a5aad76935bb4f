/*
 * Offers the chat's platform parts as a Qt plugin: each makeView call builds a separate view,
 * while keychain hands out the one object that lives inside the plugin.
 */
#include "desktop/chat/engine_view.h"
#include "desktop/chat/system_keychain.h"

namespace fenwa::desktop {

class Plugin : public QObject, public ChatPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "com.fenwa.ChatPlugin/1")
  Q_INTERFACES(fenwa::desktop::ChatPlugin)

 public:
  std::unique_ptr<WebView> makeView(const WebOptions& options, WebDelegate& delegate) override {
    return makeEngineView(options, delegate);
  }
  Keychain& keychain() override { return keychain_; }

 private:
  SystemKeychain keychain_;
};

}  // namespace fenwa::desktop

#include "plugin.moc"
