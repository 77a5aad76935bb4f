#pragma once

#include "desktop/design/view.h"
#include "desktop/model/advanced_store.h"

namespace fenwa::desktop {

// What a page of the advanced settings shows until they are loaded: a spinner, or the failure and a retry.
View loadingAdvanced(AdvancedStore& store, bool withRules);

}  // namespace fenwa::desktop
