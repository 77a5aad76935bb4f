/*
 * Shows one text at a time; unpinning leaves it alone while the timer runs, because a later timed
 * message has then replaced the pinned one.
 */
#include "desktop/model/toasts.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::milliseconds kShownFor(2600);

}  // namespace

void Toasts::show(const Text& text) {
  text_ = text;
  hide_.once(kShownFor, [this] { text_ = Text(); });
}

void Toasts::pin(const Text& text) {
  text_ = text;
  hide_.stop();
}

void Toasts::unpin() {
  if (!hide_.isStarted()) text_ = Text();
}

}  // namespace fenwa::desktop
