#pragma once

#include <optional>

#include <QUrl>

#include "desktop/model/background.h"
#include "desktop/model/dialogs.h"
#include "desktop/model/environment.h"
#include "desktop/model/toasts.h"

namespace fenwa::desktop {

// The address, when it is "http" or "https" in lower case and has a host. Nothing else is ever opened.
std::optional<QUrl> webURL(const QString& text);

// Puts plain text on the clipboard.
void copyToClipboard(const QString& text);

// Opens web addresses in the user's browser: through the desktop, else with the open command, else by
// offering to copy them.
class Links {
 public:
  Links(const Environment& environment, Background& background, Dialogs& dialogs, Toasts& toasts)
      : environment_(environment), background_(background), dialogs_(dialogs), toasts_(toasts) {}

  void open(const QString& address);

 private:
  Task<> openWithCommand(QUrl url);
  Task<> copyLink(QString link);

  const Environment& environment_;
  Background& background_;
  Dialogs& dialogs_;
  Toasts& toasts_;
};

}  // namespace fenwa::desktop
