/*
 * Checks the host first, so that a certificate is parsed only for a listed one, then compares the
 * key's hash with the pins.
 */
#include "desktop/pages/support/support_trust.h"

#include "base/crypto.h"
#include "desktop/pages/support/certificate_key.h"

namespace fenwa::desktop::SupportTrust {

bool allows(const QString& host, const QByteArray& leaf, const SupportPlace& place) {
  // An IPv6 host may come in brackets; [::1] is looked up as ::1.
  const bool bracketed = host.startsWith('[') && host.endsWith(']');
  if (!place.hosts.contains(bracketed ? host.sliced(1).chopped(1) : host, Qt::CaseInsensitive)) return false;
  const auto key = subjectPublicKeyInfo({leaf.constData(), size_t(leaf.size())});
  // A pin is the Base64 text of the key's SHA-256; a certificate without a readable key is
  // refused.
  return key && place.pins.contains(QString(QByteArray::fromStdString(crypto::Sha256(*key)).toBase64()));
}

}  // namespace fenwa::desktop::SupportTrust
