/*
 * Chooses between a loading card and a failure card by whether the error text is empty, reading
 * that text afresh so that a retry can lead back to loading.
 */
#include "desktop/pages/listing_view.h"

namespace fenwa::desktop {

View PendingCard(const ListingPlaceholder& placeholder, Text error, Action retry) {
  return when(
      [error] { return error.isEmpty(); },
      [placeholder] { return EmptyCard(placeholder.icon, placeholder.loading, "请稍候。"_t); },
      [=] { return EmptyCard("exclamationmark.triangle", placeholder.failed, error, "重试"_t, retry); });
}

}  // namespace fenwa::desktop
