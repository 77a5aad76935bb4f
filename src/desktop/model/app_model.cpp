#include "desktop/model/app_model.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::minutes kAccountFreshFor(5);
constexpr std::chrono::minutes kUsageFreshFor(10);
constexpr std::chrono::seconds kUsageCheckPeriod(30);

}  // namespace

AppModel::AppModel(Environment environment)
    : environment_(std::move(environment)),
      core_(environment_.socketPaths),
      background_(std::make_unique<Background>()),
      settings_(environment_.defaults),
      toasts_(scheduler()),
      session_(core_, toasts_),
      memo_(core_, scheduler()),
      tenant_(environment_.bundle, core_, settings_),
      account_(core_, session_, scheduler()),
      connection_(core_, state_, session_, toasts_, dialogs_),
      latency_(core_, state_, session_, toasts_, scheduler()),
      poll_(core_, state_, session_, latency_, scheduler()),
      advanced_(core_, session_, connection_),
      links_(environment_, *background_, dialogs_, toasts_),
      diagnostics_(environment_, core_, *background_),
      terminalProxy_(environment_, *background_, settings_),
      coreWait_(core_, session_, diagnostics_, scheduler()),
      updates_(core_, memo_, dialogs_, scheduler()) {
  connect(&session_, &Session::signedOut, this, &AppModel::clearAccountState);
  connect(&session_, &Session::signedIn, this, [this] { terminalProxy_.check(); });
  connect(&connection_, &Connection::aboutToConnect, this, [this] { terminalProxy_.check(); });
}

// Pending coroutines unwind here, while everything that they refer to still exists.
AppModel::~AppModel() {
  background_.reset();
  core_.dropAnswers();
}

void AppModel::start() {
  coreWait_.start([this](const Hello& hello) { enter(hello); });
}

Task<> AppModel::enter(Hello hello) {
  co_await tenant_.load(hello);
  if (!hello.cleared_proxy.isEmpty()) {
    show("检测到失效的系统代理 %s（没有程序在使用），已自动关闭，避免无法上网"_t(hello.cleared_proxy));
  }
  try {
    if (hello.logged_in) {
      co_await showMain();
      if (settings_.get(setting::kAutoConnect) || environment_.launchedAtLogin)
        co_await connection_.autoConnect();
    } else {
      showAuth();
    }
  } catch (const Dropped&) {
    if (!background_) co_return;  // The model is ending. Otherwise only the sign-in has ended.
  }
  updates_.start();
  emit started();
}

Task<> AppModel::showMain() {
  navigation_.navigate(Page::connect);
  session_.showMain();
  poll(session_.scope(), kUsageCheckPeriod, [this] { refreshUsageWhileWatched(); });
  loadAccount();
  co_await poll_.start();
  if (session_.isSignedIn()) co_await latency_.testQuietly();
}

void AppModel::refreshAccountIfStale() { account_.loadIfOlderThan(kAccountFreshFor); }

Task<> AppModel::updateNodes() {
  NodeList updating = nodes();
  updating.updating = true;
  state_.nodes = updating;
  try {
    co_await syncNodes();
    show("节点已更新"_t);
    loadAccount();
    latency_.watch();
    co_return;
  } catch (const CoreError& failure) {
    if (session_.endsOn(failure)) co_return;
    show(failure.message);
  }
  const auto current = co_await attempt(core_.nodes());
  if (current) state_.nodes = *current;
}

Task<> AppModel::syncNodes() {
  const NodeList updated = co_await core_.updateNodes();
  state_.nodes = updated;
}

void AppModel::navigate(Page page) {
  navigation_.navigate(page);
  if (page == Page::connect || page == Page::account) refreshAccountIfStale();
}

void AppModel::openSupport() {
  if (info().support_url.isEmpty()) {
    push(to::Tickets());
  } else {
    emit supportChatRequested(info().support_url);
  }
}

void AppModel::poll(QObject* owner, Scheduler::Interval period, Scheduler::Job job) {
  scheduler().every(period, owner, [this, job = std::move(job)] {
    if (windowVisible()) job();
  });
}

void AppModel::setWindowVisible(bool visible) {
  windowVisible_ = visible;
  if (visible) refreshAccountIfStale();
}

void AppModel::refreshUsageWhileWatched() {
  if (connected() && page() == Page::connect && !navigation_.top()) account_.loadIfOlderThan(kUsageFreshFor);
}

void AppModel::clearAccountState() {
  poll_.stop();
  latency_.stop();
  navigation_.navigate(Page::connect);
  dialogs_.clear();
  memo_.clear();
  account_.clear();
  state_.clear();
  advanced_.clear();
}

}  // namespace fenwa::desktop
