#pragma once

#include <functional>

#include <QStringList>

class QSettings;
class QUrl;

namespace fenwa::platform {
class Tools;
}

namespace fenwa::desktop {

class Scheduler;

// What this build of the application knows of itself before it has met the core.
struct Bundle {
  QString tenantId;
  QString identifier;
  QString displayName;
  QString version;
};

// Everything through which the model reaches the world. It must outlive the model.
struct Environment {
  Bundle bundle;
  QStringList socketPaths;
  Scheduler& scheduler;
  QSettings& defaults;
  platform::Tools& tools;
  std::function<bool(const QUrl&)> openInBrowser;
  bool launchedAtLogin = false;
};

}  // namespace fenwa::desktop
