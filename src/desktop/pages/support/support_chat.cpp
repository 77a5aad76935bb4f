/*
 * Opens support in a single chat window, or hands the address to the model when that window cannot
 * be made. A request runs from open through makeWindow; for a new window, resolve first asks the
 * core about a Chatwoot address, while any other address starts at once. Places from the core's
 * answers and from the tenant's info are saved in SupportCache, and fallback fills its gaps from
 * there.
 */
#include "desktop/pages/support/support_chat.h"

#include <utility>

#include <QMoveEvent>
#include <QPluginLoader>
#include <QScreen>

#include "desktop/client/gui_log.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/support/chatwoot.h"

namespace fenwa::desktop {
namespace {

constexpr QSize kSize(380, 560);
constexpr int kLeastHeight = 320;
constexpr int kInset = 20;
constexpr int kHeightLeftFree = 80;

const QString& tenantOf(const AppModel& model) { return model.environment().bundle.tenantId; }

std::optional<SupportPlace> placeOf(const SupportOpenAnswer& answer) {
  if (!webURL(answer.url)) return std::nullopt;
  return SupportPlace{answer.url, answer.key.value_or(answer.url), answer.hosts, answer.pins};
}

}  // namespace

SupportChat::SupportChat(AppModel& model, QWidget& mainWindow) : model_(model), mainWindow_(mainWindow) {
  connect(&model, &AppModel::supportChatRequested, this, &SupportChat::open);
  connect(&model.tenant(), &TenantProfile::infoLoaded, this, &SupportChat::rememberTenantPlace);
  mainWindow.installEventFilter(this);
}

void SupportChat::open(const QString& url) {
  // Goes on only for a new window, so a repeated request does not restart a running conversation.
  if (!makeWindow({url, model_.account().value_or(Account()).email})) return;
  if (Chatwoot::isWidget(url)) {
    resolve(url);
  } else {
    current_->start({.url = url, .key = url});
  }
}

void SupportChat::openOffline(const SupportPlace& place) {
  if (!makeWindow({place.url})) return;
  GuiLog::write(GuiLog::info, "核心不在，用记下的客服地址打开客服");
  current_->start(place);
}

bool SupportChat::makeWindow(const ChatWindow::Visit& visit) {
  // A closed one that is still waiting to be deleted holds its visitor's data folder.
  if (current_ && current_->isHidden()) delete std::exchange(current_, nullptr).data();
  const bool isNew = !current_;
  if (isNew) {
    // The plugin is tried only for a web address. On failure current_ is still null, and returning
    // false keeps the callers from calling start on it.
    if (!webURL(visit.url) || !loadPlugin()) {
      model_.open(visit.url);
      return false;
    }
    current_ = new ChatWindow(model_, *plugin_, *tokens_, visit);
    // Closing deletes the window and so clears the QPointer; the next request then makes a new
    // one.
    current_->setAttribute(Qt::WA_DeleteOnClose);
    current_->setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    position();
  }
  current_->show();
  current_->raise();
  current_->activateWindow();
  return isNew;
}

// A failed attempt leaves plugin_ null, so the next call tries again. The loader may go out of
// scope, since its destructor does not unload the plugin. tokens_ is filled along with plugin_,
// which lets makeWindow dereference both.
bool SupportChat::loadPlugin() {
  if (plugin_) return true;
  QPluginLoader loader("fenwa-chat");
  plugin_ = qobject_cast<ChatPlugin*>(loader.instance());
  if (plugin_) {
    tokens_.emplace(plugin_->keychain(), model_.settings());
  } else {
    GuiLog::write(GuiLog::error, "客服组件加载失败，改用浏览器：" + loader.errorString());
  }
  return plugin_ != nullptr;
}

void SupportChat::position() {
  QRect frame({}, kSize);
  if (mainWindow_.isVisible()) {
    const QRect main = mainWindow_.frameGeometry();
    // A main window 700 high gives 560, one 500 high gives 420 and one 350 high gives 320.
    frame.setHeight(std::clamp(main.height() - kHeightLeftFree, kLeastHeight, kSize.height()));
    frame.moveBottomRight(main.bottomRight() - QPoint(kInset, kInset));
  } else {
    frame.moveCenter(mainWindow_.screen()->availableGeometry().center());
  }
  // Must come before the geometry is set, because a change of parent resets the position. It also
  // hides the window, which makeWindow shows afterwards.
  current_->setParent(mainWindow_.isVisible() ? &mainWindow_ : nullptr, Qt::Tool);
  current_->setFixedSize(frame.size());
  current_->setGeometry(frame);
}

bool SupportChat::eventFilter(QObject*, QEvent* event) {
  // Without a parent the window was centred on the screen and stays put. Otherwise it shifts by
  // the same distance: a move from (100, 100) to (130, 90) adds (30, -10).
  if (event->type() == QEvent::Move && current_ && current_->parent()) {
    const auto* move = static_cast<QMoveEvent*>(event);
    current_->setGeometry(current_->geometry().translated(move->pos() - move->oldPos()));
  }
  return false;
}

// The core knows which of the widget's pages answers.
void SupportChat::resolve(const QString& url) {
  model_.request(current_, model_.core().supportOpen())
      .commit([&model = model_](const SupportOpenAnswer& answer) {
        if (const auto place = placeOf(answer)) SupportCache::save(*place, tenantOf(model), model.settings());
      })
      .then([this, url](const SupportOpenAnswer& answer) {
        const auto place = placeOf(answer);
        current_->start(place ? *place : fallback(url));
      })
      .onError([this, url](const CoreError&) { current_->start(fallback(url)); });
}

// Hosts and pins are filled in separately: info with hosts but no pins keeps its hosts and takes
// the remembered pins. The remembered url and key are not used.
SupportPlace SupportChat::fallback(const QString& url) const {
  const Info& info = model_.info();
  const auto remembered = SupportCache::load(tenantOf(model_), model_.settings()).value_or(SupportPlace());
  return {.url = url,
          .key = info.support_key.value_or(url),
          .hosts = info.support_hosts.isEmpty() ? remembered.hosts : info.support_hosts,
          .pins = info.support_pins.isEmpty() ? remembered.pins : info.support_pins};
}

void SupportChat::rememberTenantPlace() {
  const Info& info = model_.info();
  // An address of white space alone becomes empty here, which makes save forget the remembered
  // place.
  const QString url = Format::withoutEdgeSpaces(info.support_url);
  SupportCache::save({url, info.support_key.value_or(url), info.support_hosts, info.support_pins},
                     tenantOf(model_), model_.settings());
}

}  // namespace fenwa::desktop
