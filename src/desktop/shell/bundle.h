#pragma once

#include <QImage>

#include "desktop/model/environment.h"

namespace fenwa::desktop {

// From the property list of this build. When that names no tenant, FENWA_TENANT does, or else it is "demo".
Bundle currentBundle();

// The logo that this build carries, for the time before the core has sent one.
QImage bundledLogo();

// The tenant's support.bin; empty when it has none.
QByteArrayView bundledSupport();

}  // namespace fenwa::desktop
