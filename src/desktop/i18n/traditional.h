#pragma once

#include <QString>

namespace fenwa::desktop {

// Simplified Chinese in Traditional characters, with mainland wording replaced by the local one.
QString toTraditional(QString text);

}  // namespace fenwa::desktop
