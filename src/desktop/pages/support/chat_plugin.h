#pragma once

#include <functional>
#include <memory>

#include <QUrl>
#include <QWidget>

// What the support chat needs of a web engine and of the keychain. Linking those would double the
// application's start-up time and memory, so they come in a plugin (desktop/chat), which decides nothing
// itself.
namespace fenwa::desktop {

// Makes a web view's decisions and hears its news.
class WebDelegate {
 public:
  virtual ~WebDelegate() = default;

  virtual bool allowsNavigation(const QUrl& url) = 0;
  // The view never opens one itself.
  virtual void newWindowRequested(const QUrl& url) = 0;
  // Asked only about a certificate that the system does not trust. `leaf` is DER.
  virtual bool trusts(const QString& host, const QByteArray& leaf) = 0;
  // Whatever its HTTP status.
  virtual void pageFinished() = 0;
  virtual void pageFailed(bool tlsError) = 0;
  // Only from the main frame, whose page cannot forge `host`.
  virtual void messageReceived(const QString& host, const QString& message) = 0;
};

struct WebOptions {
  QString dataFolder;  // Cookies, storage and cache. One view at a time may use it.
  // Unless empty, the main frame gets window.webkit.messageHandlers.<messageHandler>.postMessage(text), and
  // runs `startScript` before any script of its own.
  QString messageHandler{};
  QString startScript{};
};

// Trust that its delegate has given ends with it.
class WebView : public QWidget {
 public:
  virtual void load(const QUrl& url) = 0;
  virtual QUrl url() const = 0;
  virtual void evaluate(const QString& script) = 0;
};

// The user's keychain. On a system without one nothing is found and nothing is kept.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // `done` runs later, unless `owner` is gone; its text is empty when there is no such item.
  virtual void read(const QString& key, QObject* owner, std::function<void(const QString&)> done) = 0;
  virtual void write(const QString& key, const QString& secret) = 0;
};

class ChatPlugin {
 public:
  virtual ~ChatPlugin() = default;

  // The delegate must outlive the view.
  virtual std::unique_ptr<WebView> makeView(const WebOptions& options, WebDelegate& delegate) = 0;
  virtual Keychain& keychain() = 0;
};

}  // namespace fenwa::desktop

Q_DECLARE_INTERFACE(fenwa::desktop::ChatPlugin, "com.fenwa.ChatPlugin/1")
