#pragma once

#include <type_traits>

#include <QStringList>
#include <QVariant>

#include "desktop/model/revision.h"

class QSettings;

namespace fenwa::desktop {

template <class T>
struct Setting {
  const char* key;
  T fallback = {};
};

// Everything that the desktop application keeps between launches.
namespace setting {

inline const Setting<QString> kLanguage{"language", "system"};  // A code of L::choices().
inline const Setting<QString> kTheme{"theme", "system"};        // "light", "dark", or anything else.
inline const Setting<bool> kAutoConnect{"autoConnect"};
inline const Setting<QString> kRememberEmail{"rememberEmail"};
inline const Setting<QStringList> kNoticeReads{"noticeReads"};
inline const Setting<QString> kProxyEnvIgnored{"proxyEnv.ignored"};
inline const Setting<QByteArray> kSupportCache{"support_cache"};
inline const Setting<QByteArray> kSupportCacheDigest{"support_cache.digest"};  // of the place in it
inline const Setting<QString> kReinstallDownloadUrl{"reinstall_download_url"};
inline const Setting<QString> kReinstallWebsite{"reinstall_website"};
inline const Setting<QByteArray> kWindowFrame{"main-v2"};

}  // namespace setting

// The user's defaults. A binding that reads one follows its changes.
class Settings {
 public:
  explicit Settings(QSettings& store) : store_(store) {}

  template <class T>
  T get(const Setting<T>& setting) const {
    const QVariant stored = read(setting.key);
    return stored.isValid() ? stored.value<T>() : setting.fallback;
  }

  template <class T>
  void set(const Setting<T>& setting, const std::type_identity_t<T>& value) {
    write(setting.key, value);
  }

  template <class T>
  void remove(const Setting<T>& setting) {
    write(setting.key, {});
  }

 private:
  QVariant read(const char* key) const;
  void write(const char* key, const QVariant& value);

  QSettings& store_;
  Revision revision_;
};

}  // namespace fenwa::desktop
