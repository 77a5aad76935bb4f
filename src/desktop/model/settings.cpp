/*
 * Backs the typed getters and setters with one shared revision, which is read on each lookup and
 * advanced only when a stored value changes.
 */
#include "desktop/model/settings.h"

#include <QSettings>

namespace fenwa::desktop {

QVariant Settings::read(const char* key) const {
  revision_.read();
  return store_.value(key);
}

void Settings::write(const char* key, const QVariant& value) {
  if (store_.value(key) == value) return;
  if (value.isValid()) {
    store_.setValue(key, value);
  } else {
    store_.remove(key);
  }
  revision_.advance();
}

}  // namespace fenwa::desktop
