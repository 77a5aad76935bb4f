/*
 * Keeps one support place in the settings as a sealed box with a digest beside it, and reads the
 * place packaged for a tenant. save encodes the place as JSON and seals it only if the stored one
 * differs; load takes the nonce off the front of the box and opens the rest with the same derived
 * key. packaged unscrambles its data and builds a place from the listed pages.
 */
#include "desktop/pages/support/support_place.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <fmt/format.h>

#include "base/crypto.h"
#include "desktop/client/qt_json.h"
#include "desktop/model/links.h"
#include "desktop/model/settings.h"
#include "desktop/pages/support/chatwoot.h"
#include "platform/machine_id.h"

namespace fenwa::desktop::SupportCache {
namespace {

// Part of both the sealing key and the keystream: with a different label, earlier boxes no longer
// open and load returns nothing.
constexpr std::string_view kLabel = FENWA_SUPPORT_LABEL;
static_assert(kLabel.size() == 14, "FENWA_SUPPORT_LABEL must be 14 ASCII characters");

struct Packed {
  QStringList pages;
  QStringList pins;

  void Describe(auto& field) {
    field("pages", pages);
    field("pins", pins);
  }
};

// Hashed by Qt, like the digest below, so that a start with an unchanged place needs no cipher library.
std::string key(const QString& tenant) {
  // Hyphens and case are levelled so that one id written in two ways gives one key: "AB-12"
  // becomes "ab12". A missing id counts as empty text.
  const QString machine = QString::fromStdString(platform::MachineId().value_or("")).remove('-').toLower();
  const std::string text =
      fmt::format("{}{}/{}/{}", kLabel, tenant.toStdString(), machine.toStdString(), getuid());
  return QCryptographicHash::hash(QByteArrayView(text), QCryptographicHash::Sha256).toStdString();
}

// Of a sealed box and the place in it, so that a start with an unchanged place need not open the box.
QByteArray digestOf(const std::string& key, const QByteArray& box, const std::string& plain) {
  return QMessageAuthenticationCode::hash(box + QByteArray::fromStdString(plain),
                                          QByteArray::fromStdString(key), QCryptographicHash::Sha256);
}

// XOR with a repeating keystream, which starts again from its first byte when the data is longer.
// Another tenant's name gives another keystream.
std::string unscrambled(const QString& tenant, QByteArrayView data) {
  const std::string keystream = crypto::Sha256(std::string(kLabel) + tenant.toStdString());
  std::string plain(data.begin(), data.end());
  for (size_t i = 0; i < plain.size(); ++i) plain[i] ^= keystream[i % keystream.size()];
  return plain;
}

}  // namespace

void save(const SupportPlace& place, const QString& tenant, Settings& defaults) {
  if (place.url.isEmpty()) {
    defaults.remove(setting::kSupportCacheDigest);
    return defaults.remove(setting::kSupportCache);
  }
  const std::string sealing = key(tenant);
  const std::string plain = json::Encode(place);
  QByteArray box = defaults.get(setting::kSupportCache);
  // A match means that this very box was recorded with this very place, so there is nothing to
  // write.
  if (defaults.get(setting::kSupportCacheDigest) == digestOf(sealing, box, plain)) return;
  // The digest can be missing or stale while the box still holds the same place; then the box is
  // kept and just the digest is written anew.
  if (load(tenant, defaults) != place) {
    const std::string nonce = crypto::RandomBytes(crypto::kNonceSize);
    const auto sealed = crypto::Seal(sealing, nonce, plain);
    // Leaves the earlier box and digest as they were when sealing fails.
    if (!sealed) return;
    box = QByteArray::fromStdString(nonce + *sealed);
    defaults.set(setting::kSupportCache, box);
  }
  defaults.set(setting::kSupportCacheDigest, digestOf(sealing, box, plain));
}

std::optional<SupportPlace> load(const QString& tenant, const Settings& defaults) {
  const std::string box = defaults.get(setting::kSupportCache).toStdString();
  // Covers the empty setting as well, and keeps the substr calls below within the box.
  if (box.size() < crypto::kNonceSize + crypto::kTagSize) return std::nullopt;
  const auto plain =
      crypto::Open(key(tenant), box.substr(0, crypto::kNonceSize), box.substr(crypto::kNonceSize));
  if (!plain) return std::nullopt;
  const auto place = json::Decode<SupportPlace>(*plain);
  // save refuses just an empty address, so one that is not a web address is dropped here.
  return place && webURL(place->url) ? std::optional(*place) : std::nullopt;
}

std::optional<SupportPlace> packaged(const QString& tenant, QByteArrayView data) {
  auto packed = json::Decode<Packed>(unscrambled(tenant, data));
  if (!packed) return std::nullopt;
  packed->pages.removeIf([](const QString& page) { return !webURL(page); });
  if (packed->pages.isEmpty()) return std::nullopt;

  // The first page left after the filter is both address and key: if the first of three is no web
  // address, the second is taken. The remaining pages matter for a Chatwoot widget, to which they
  // add their hosts.
  SupportPlace place{.url = packed->pages.first(), .key = packed->pages.first()};
  // Only a Chatwoot widget runs on the tenant's own servers, which the pins describe.
  if (Chatwoot::isWidget(place.url)) {
    for (const QString& page : packed->pages) place.hosts << QUrl(page).host();
    place.hosts.removeDuplicates();
    place.pins = packed->pins;
  }
  return place;
}

}  // namespace fenwa::desktop::SupportCache
