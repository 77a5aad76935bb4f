/*
 * Picks the spinner or the failure card by whether the store holds a load error; the retry passes
 * on the caller's withRules, and the store must outlive the view.
 */
#include "desktop/pages/settings/loading.h"

#include "desktop/design/design.h"

namespace fenwa::desktop {

View loadingAdvanced(AdvancedStore& store, bool withRules) {
  return when([&store] { return store.loadError().isEmpty(); },
              [] { return spinner().centered().padding(0, 40); },
              [&store, withRules] {
                return LookEmpty(
                           "exclamationmark.triangle", "加载失败"_t, [&store] { return store.loadError(); },
                           "重试"_t, [&store, withRules] { store.load(withRules); })
                    .named("loadFailed");
              });
}

}  // namespace fenwa::desktop
