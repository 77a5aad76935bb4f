#pragma once

#include <optional>

#include <QProperty>

#include "desktop/model/background.h"
#include "desktop/model/environment.h"
#include "desktop/model/proxy_env.h"
#include "desktop/model/settings.h"

namespace fenwa::desktop {

// What the user is told about dead proxy settings of the terminal, and what they can do about them. No file
// is changed unless they ask, and one clean-up runs at a time.
class TerminalProxy {
 public:
  TerminalProxy(const Environment& environment, Background& background, Settings& settings)
      : tools_(environment.tools), background_(background), settings_(settings) {}

  // Empty when there are none, or the user has chosen to ignore exactly these.
  const ProxyEnv::Findings& findings() const { return findings_.value(); }
  // How the last clean-up went, in the present language; empty once dismissed.
  QString report() const;
  // The findings, explained.
  QString warning() const;

  Task<> check();
  void ignore();
  // `app` is the name that signs the comments.
  Task<> clear(QString app);
  void dismissReport() { cleared_ = std::nullopt; }

 private:
  platform::Tools& tools_;
  Background& background_;
  Settings& settings_;
  QProperty<ProxyEnv::Findings> findings_;
  QProperty<std::optional<ProxyEnv::Result>> cleared_;
  bool clearing_ = false;
};

}  // namespace fenwa::desktop
