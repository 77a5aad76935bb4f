#pragma once

#include <optional>

#include <QStringList>

#include "base/json_fields.h"

namespace fenwa::desktop {

class Settings;

// Where the support chat is to be found.
struct SupportPlace {
  QString url{};
  std::optional<QString> key{};  // Names the place, whichever of its pages answered.
  QStringList hosts{};           // Those that are trusted when they show one of the pins.
  QStringList pins{};

  bool operator==(const SupportPlace&) const = default;
  void Describe(auto& field) {
    field("url", url, json::kRequired);
    field("key", key, json::kOmitEmpty);
    field("hosts", hosts, json::kRequired);
    field("pins", pins, json::kRequired);
  }
};

// The places for when the core is down. Whatever cannot be read is no place, and every place that is returned
// has a web address.
namespace SupportCache {

// Sealed for this tenant, machine and user. A place without an address forgets the remembered one.
void save(const SupportPlace& place, const QString& tenant, Settings& defaults);
std::optional<SupportPlace> load(const QString& tenant, const Settings& defaults);

// The place in a tenant's support.bin, which scripts/pack-support writes.
std::optional<SupportPlace> packaged(const QString& tenant, QByteArrayView data);

}  // namespace SupportCache
}  // namespace fenwa::desktop
