/*
 * Shows one of two boxes, or an empty view, depending on whether the model's TerminalProxy holds
 * findings or a report. Both boxes share one layout, and their buttons call back into that same
 * object, whose state then decides what is shown next.
 */
#include "desktop/pages/home/proxy_env_banner.h"

#include "desktop/design/design.h"

namespace fenwa::desktop {
namespace {

// The text comes as a Text, so callers can pass a lambda that reads the current message and need
// not rebuild the box when its words change.
View box(const Text& title, const Text& text, const Views& buttons) {
  return row({.spacing = 10, .align = Align::start},
             {
                 symbol("exclamationmark.triangle.fill", Font::regular(13), Theme::warning).above(1),
                 column(4, {label(title, Font::semibold(13), Theme::text),
                            paragraph(text, Font::regular(12), Theme::secondary, {.selectable = true})
                                .named("proxyEnvText")})
                     .grow(),
                 row(buttons).before(22),
             })
      .padding(15, 12)
      .background(Surface{10, Theme::warning.faded(0.08), Theme::warning.faded(0.35)});
}

View findingsBox(AppModel& model) {
  TerminalProxy& proxy = model.terminalProxy();
  return box("终端代理设置已失效"_t, [&proxy] { return proxy.warning(); },
             {button("忽略"_t, LookDialogSecondary, [&proxy] { proxy.ignore(); }),
              button("一键清除"_t, DialogPrimaryStyle, [&proxy, &model] { proxy.clear(model.appName()); })});
}

View reportBox(TerminalProxy& proxy) {
  return box("终端代理设置"_t, [&proxy] { return proxy.report(); },
             {button("知道了"_t, DialogPrimaryStyle, [&proxy] { proxy.dismissReport(); })});
}

}  // namespace

View ProxyEnvBanner(AppModel& model) {
  TerminalProxy& proxy = model.terminalProxy();
  // The key is just whether each part is empty. A change of wording leaves the pair equal and
  // reaches the box through its text lambda.
  return rebuild([&proxy] { return std::pair(!proxy.findings().isEmpty(), !proxy.report().isEmpty()); },
                 [&proxy, &model](std::pair<bool, bool> state) {
                   const auto [hasFindings, hasReport] = state;
                   // Findings win when both are present, so a report waits until the findings are
                   // gone.
                   if (hasFindings) return findingsBox(model);
                   return hasReport ? reportBox(proxy) : View();
                 });
}

}  // namespace fenwa::desktop
