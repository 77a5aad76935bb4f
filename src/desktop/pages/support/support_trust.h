#pragma once

#include "desktop/pages/support/support_place.h"

namespace fenwa::desktop::SupportTrust {

// Whether the place lists the host and pins the key of its DER-encoded leaf certificate. That is the whole
// test: dates, issuer and names are not looked at.
bool allows(const QString& host, const QByteArray& leaf, const SupportPlace& place);

}  // namespace fenwa::desktop::SupportTrust
