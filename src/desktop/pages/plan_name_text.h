#pragma once

#include "desktop/client/account_records.h"
#include "desktop/design/view.h"

namespace fenwa::desktop {

// The name of the account's plan on one line, in the markup that the panel gave it. Without a plan or a name
// it shows `fallback`, and only that can be underlined.
View PlanNameText(Value<std::optional<Account>> account, Text fallback, double size,
                  Value<bool> underline = false);

}  // namespace fenwa::desktop
