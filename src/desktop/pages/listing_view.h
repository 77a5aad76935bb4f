#pragma once

#include "desktop/design/dynamic.h"
#include "desktop/design/rows.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// What stands in for a listing that has not arrived.
struct ListingPlaceholder {
  QString icon;
  Text loading = "正在加载…"_t;
  Text failed = "加载失败"_t;
};

// The loading card, or once there is an `error` the failure card with its "retry".
View PendingCard(const ListingPlaceholder& placeholder, Text error, Action retry);

// `build(value)` for as long as the memo holds the listing, and its PendingCard until then. So a load that
// fails never takes away what is shown.
template <class T, class Build>
View ListingView(AppModel& model, const Listing<T>& listing, const ListingPlaceholder& placeholder,
                 Text error, Action retry, Build build) {
  return rebuild([&model, &listing] { return model.memo().get(listing); },
                 [=](const std::optional<T>& value) -> View {
                   return value ? build(*value) : PendingCard(placeholder, error, retry);
                 });
}

}  // namespace fenwa::desktop
