#pragma once

#include "desktop/model/app_model.h"
#include "desktop/pages/support/conversation_tokens.h"
#include "desktop/pages/support/support_place.h"

namespace fenwa::desktop {

// The panel that shows one chat page to one visitor. It stays on the web, heeds only the main frame of the
// widget's host, tells the page of no account but the visitor's, and closes when the user is signed out.
class ChatWindow : public QWidget, private WebDelegate {
 public:
  struct Visit {
    QString url;
    QString email{};  // Empty for a guest.
  };

  ChatWindow(AppModel& model, ChatPlugin& plugin, ConversationTokens& tokens, Visit visit);

  // Until then it says that it is connecting.
  void start(const SupportPlace& place);

 private:
  WebOptions webOptions() const;
  QString tokenKey() const;
  bool isChatHost(const QString& host) const;
  void load(const QString& address);
  void introduceVisitor();

  bool allowsNavigation(const QUrl& url) override;
  void newWindowRequested(const QUrl& url) override;
  bool trusts(const QString& host, const QByteArray& leaf) override;
  void pageFinished() override;
  void pageFailed(bool tlsError) override;
  void messageReceived(const QString& host, const QString& message) override;

  enum class Stage { connecting, unreachable, wrongClock, shown };

  AppModel& model_;
  ConversationTokens& tokens_;
  const Visit visit_;
  SupportPlace place_;
  QProperty<Stage> stage_{Stage::connecting};
  std::unique_ptr<WebView> web_;  // Last, so that it ends while the rest is still there.
};

}  // namespace fenwa::desktop
