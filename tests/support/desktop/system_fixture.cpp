/*
 * Drives the real window and model against a core and a sandbox. The constructor enters the
 * private network, starts the sandbox and the core, and then builds the model and opens its
 * window. A start method brings the model to the signed-in or signed-out view. Waiting goes
 * through Await(), which runs the event loop and throws with the window's texts when time runs
 * out.
 */
#include "support/desktop/system_fixture.h"

#include "base/file.h"
#include "desktop/client/gui_log.h"
#include "desktop/shell/bundle.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::testing {

// The order of the members matters: isolate() runs before the sandbox and the core exist, and
// environment() reads the core's tenant and socket, so the model comes last.
DesktopSystemTest::DesktopSystemTest(const char* panelType)
    : defaults_((folder_ / "defaults.ini").c_str(), QSettings::IniFormat),
      tools_(platform::SystemTools(folder_.Path())),
      sandbox(isolate(panelType)),
      core(sandbox, {.Logo = Must(ReadFile(SourceDir() / "tenants/demo/logo.png"))}),
      model(environment()) {
  desktop::GuiLog::open((folder_ / "gui.log").c_str());
  model.settings().set(desktop::setting::kLanguage, "zh");
  OpenWindow(model);
}

void DesktopSystemTest::Start() {
  core.SignIn();
  // Sent before the model starts, so that it finds these preferences from its first request on.
  core.Must(protocol::kPrefs, R"({"node": "", "mode": "rule", "tun": false})");
  model.start();
  Await([this] { return model.account() && model.nodesLoaded(); });
}

void DesktopSystemTest::StartSignedOut() {
  model.start();
  Await([this] { return model.phase() == desktop::Phase::auth; });
}

void DesktopSystemTest::Await(const std::function<bool()>& condition) {
  if (SettleUntil(condition)) return;
  // An exception also leaves the calling test, so no later step runs on a window in the wrong
  // state.
  throw std::runtime_error("waited in vain; the window shows: " + Texts().join(" | ").toStdString());
}

void DesktopSystemTest::AwaitText(const QString& part) {
  Await([&] { return Shows(part); });
}

void DesktopSystemTest::AwaitAnswers() {
  Await([this] { return model.core().isIdle(); });
}

// Only root can make a TUN device or change routes, so only root needs the namespace. A case skipped here is
// not run, and the sandbox that the fixture still starts runs no nodes.
SandboxOptions DesktopSystemTest::isolate(const char* panelType) {
  const auto isolated = EnterPrivateNetworkAsRoot();
  if (!isolated) SkipOrFail(isolated.error().Message);
  return {.PanelType = panelType, .RunNodes = bool(isolated)};
}

desktop::Environment DesktopSystemTest::environment() {
  desktop::Bundle bundle = desktop::currentBundle();
  bundle.tenantId = QString::fromStdString(core.TenantId());
  return {.bundle = bundle,
          .socketPaths = {QString::fromStdString(core.Socket)},
          .scheduler = scheduler_,
          .defaults = defaults_,
          .tools = *tools_,
          .openInBrowser = [this](const QUrl& url) {
            openedLinks << url.toString(QUrl::FullyEncoded);
            return true;
          }};
}

}  // namespace fenwa::testing
