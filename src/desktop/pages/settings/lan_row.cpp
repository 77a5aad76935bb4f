/*
 * Builds the switch that shares the proxy on the local network and, while it is on, a panel with
 * the address and the port field. Switch and field both end in saveLan(), which parses the port,
 * takes a new change number and starts checkAndSave(). That coroutine has the core check the port
 * if sharing is on, then writes flag and port in one edit. The field follows the stored port and
 * is put back to it when the typed one is unusable or taken.
 */
#include "desktop/pages/settings/lan_row.h"

#include "desktop/design/design.h"
#include "desktop/i18n/l.h"
#include "desktop/model/lan_address.h"
#include "desktop/pages/settings/port.h"

namespace fenwa::desktop {
namespace {

// Number of the latest change. It lives in the model's memo because checkAndSave() still compares
// it when the row is gone.
const MemoKey<int> kLanChange{"lanChange"};

// Outlives the row, because leaving the page is one way to submit a port. True when the port is taken.
Task<bool> checkAndSave(AppModel& model, int change, bool share, int port) {
  if (share) {
    // A check that cannot be made does not stand in the way: connecting checks the port again.
    const std::optional<LanCheck> check = co_await attempt(model.core().checkLanPort(port));
    // A later change began during the check and must not be overwritten: with change 4 waiting and
    // 5 begun, 4 stops here. It reports the port as not taken, so the field is left alone.
    if (model.memo().get(kLanChange) != change) co_return false;
    if (check && !check->ok) {
      model.show(check->error.isEmpty() ? "端口已被其他程序占用"_t.str() : L::translate(check->error));
      co_return true;
    }
  }
  const AdvancedStore::Edit edit = [share, port](AdvancedSettings& settings) {
    settings.lan_share = share;
    settings.lan_port = port;
  };
  co_await model.advanced().save(edit);
  co_return false;
}

}  // namespace

LanRow::LanRow(AppModel& model) : model_(model) {
  const auto shared = [this] { return saved().lan_share; };
  const auto sub = [shared] {
    return shared() ? "同一网络的设备在代理设置里填下面的地址"_t : "让同一网络的手机、电脑通过本机上网"_t;
  };
  follow(this, Value<qint64>([this] { return saved().lan_port; }),
         [this](qint64 port) { port_ = QString::number(port); });
  column(this, {
                   LookSwitchRow("globe", "局域网共享"_t, sub, {shared, [this](bool on) { saveLan(on); }},
                                 [&model] { return model.advanced().state().has_value(); })
                       .named("lanShare"),
                   when(shared, [this] { return addressPanel(); }).padding(60, 0, 16, 14),
               });
}

View LanRow::addressPanel() {
  const QString host = LanAddress::current();
  const auto address = [this, host] {
    return (host.isEmpty() ? "—" : host) + ':' + QString::number(saved().lan_port);
  };
  const auto copy = [this, address] {
    copyToClipboard(address());
    model_.show("已复制"_t);
  };
  // The field changes the port alone, so the stored flag goes along with it.
  const auto keep = [this] { saveLan(saved().lan_share); };
  return row({
                 column(3, {label("代理地址（HTTP / SOCKS5）"_t, Font::regular(12), Theme::secondary),
                            row({label(address, Font::semibold(14), Theme::text, {.selectable = true})
                                     .named("lanAddress"),
                                 button("复制"_t, TextButtonStyle, copy), spacer()})})
                     .grow(),
                 label("端口"_t, Font::regular(12), Theme::secondary),
                 BoxField({}, port_, {.height = 32, .inset = 10, .onSubmit = keep, .onBlur = keep})
                     .named("lanPort")
                     .accessibleName("端口"_t)
                     .width(80),
             })
      .padding(12, 10)
      .background(Surface{8, Theme::bg});
}

void LanRow::saveLan(bool share) {
  if (!model_.advanced().state()) return;  // The field also loses the focus at a sign-out.
  const auto port = parsePort(port_);
  if (!port) {
    model_.show("端口应为 1–65535"_t);
    return showSavedPort();
  }
  // Counted before the comparison below, so that going back to the stored values also ends a check
  // under way. With 7890 stored, typing 8080 and then 7890 saves nothing, yet the check of 8080
  // finds a newer number and gives up.
  const int change = model_.memo().get(kLanChange).value_or(0) + 1;
  model_.memo().remember(kLanChange, change);
  // Losing the focus submits too, so a visit that changes nothing ends here without a request.
  if (share == saved().lan_share && *port == saved().lan_port) return;

  model_.request(this, checkAndSave(model_, change, share, *port)).then([this](bool portTaken) {
    if (portTaken) showSavedPort();
  });
}

void LanRow::showSavedPort() { port_ = QString::number(saved().lan_port); }

}  // namespace fenwa::desktop
