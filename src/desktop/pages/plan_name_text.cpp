/*
 * Shows a plan's name as inline HTML, or a plain fallback label, and switches between them when
 * the markup to show changes.
 */
#include "desktop/pages/plan_name_text.h"

#include "desktop/design/design.h"
#include "desktop/html/html_views.h"
#include "desktop/i18n/format.h"

namespace fenwa::desktop {

View PlanNameText(Value<std::optional<Account>> account, Text fallback, double size, Value<bool> underline) {
  const Font font = Font::semibold(size);
  const auto markup = [account] {
    const std::optional<Account> now = account();
    // The name is tested in its plain form, so markup that leaves no plain text counts as no name
    // and yields the empty string that selects the fallback.
    return now && now->state != "none" && !Format::plainName(now->plan_name).isEmpty() ? now->plan_name
                                                                                       : QString();
  };
  return rebuild(markup, [=](const QString& html) {
    if (!html.isEmpty()) return HTMLInlineText(html, font, Theme::text).named("planName");
    return label(fallback, [=] { return font.underlined(underline()); }).named("planName");
  });
}

}  // namespace fenwa::desktop
