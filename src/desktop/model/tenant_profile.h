#pragma once

#include <QImage>
#include <QObject>
#include <QProperty>

#include "desktop/client/core_client.h"
#include "desktop/model/environment.h"
#include "desktop/model/settings.h"

namespace fenwa::desktop {

// The tenant's name, links, colour and logo, as the core reports them.
class TenantProfile : public QObject {
  Q_OBJECT

 public:
  TenantProfile(const Bundle& bundle, CoreClient& core, Settings& settings)
      : bundle_(bundle), core_(core), settings_(settings) {}

  const Hello& hello() const { return hello_.value(); }
  const Info& info() const { return info_.value(); }
  // Null while there is none.
  const QImage& logo() const { return logo_.value(); }
  QString appName() const { return hello().app_name.value_or(bundle_.displayName); }
  QString version() const { return info().version_name.value_or(hello().version.value_or(QString())); }

  // Where the application can be downloaded again, remembered for when the core is gone. Empty when unknown.
  QString reinstallURL() const;

  // What cannot be read stays as it was. Never fails.
  Task<> load(Hello hello);

 signals:
  void infoLoaded();

 private:
  void rememberLink(const Setting<QString>& setting, const QString& link);

  const Bundle& bundle_;
  CoreClient& core_;
  Settings& settings_;
  QProperty<Hello> hello_;
  QProperty<Info> info_;
  QProperty<QImage> logo_;
};

}  // namespace fenwa::desktop
