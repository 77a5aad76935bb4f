#pragma once

#include <QPointer>

#include "desktop/pages/support/chat_window.h"

namespace fenwa::desktop {

// Opens the support chat when the model asks for it, and remembers where it is for when the core is down.
// There is at most one chat window, which moves with the main window; opening it again only raises it.
class SupportChat : public QObject {
 public:
  SupportChat(AppModel& model, QWidget& mainWindow);
  ~SupportChat() override { delete current_; }

  // As a guest, and without a word to the core.
  void openOffline(const SupportPlace& place);

  // Null while there is none.
  QWidget* window() const { return current_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void open(const QString& url);
  // False when no window was made.
  bool makeWindow(const ChatWindow::Visit& visit);
  bool loadPlugin();
  void position();
  void resolve(const QString& url);
  SupportPlace fallback(const QString& url) const;
  void rememberTenantPlace();

  AppModel& model_;
  QWidget& mainWindow_;
  ChatPlugin* plugin_ = nullptr;
  std::optional<ConversationTokens> tokens_;
  QPointer<ChatWindow> current_;
};

}  // namespace fenwa::desktop
