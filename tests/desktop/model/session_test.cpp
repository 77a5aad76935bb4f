#include "desktop/client/gui_log.h"
#include "support/desktop/model_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::Settle;
using testing::SettleUntil;
using StartUpTest = testing::ModelTest;
using SignOutTest = testing::ModelTest;
using RequestTest = testing::ModelTest;

TEST_F(StartUpTest, WaitsForTheCoreAndSaysSoAfterTwentySeconds) {
  core.StopListening();
  tools.Script = [](auto&, auto&) {
    return platform::Output{.Out =
                                "job = {\n\tstate = waiting\n\truns = 3\n\tnested = {\n\t\tstate = active\n"};
  };
  Start();
  clock.Advance(19s);
  EXPECT_EQ(model.phase(), Phase::starting);
  clock.Advance(3s);
  EXPECT_EQ(model.phase(), Phase::unreachable);
  EXPECT_EQ(model.session().unreachableReason(), "无法连接核心，请重新打开程序");
  EXPECT_TRUE(SettleUntil([] { return GuiLog::tail(1).endsWith("launchd：state = waiting，runs = 3"); }));

  core.Listen();
  clock.Advance(1s);
  EXPECT_EQ(model.phase(), Phase::main);
  EXPECT_TRUE(GuiLog::tail(1).endsWith("连上核心服务（核心 1.0.0，等了 23 秒）"));
}

TEST_F(StartUpTest, ALaunchctlThatHangsIsEndedAndTakenForAServiceThatIsNotLoaded) {
  core.StopListening();
  tools.Script = [](const Context& ctx, auto&) {
    ctx.Wait();
    return platform::Output{.Status = ctx.Check()};
  };
  Start();
  clock.Advance(21s);
  ASSERT_EQ(model.phase(), Phase::unreachable);
  EXPECT_TRUE(SettleUntil([] { return GuiLog::tail(1).contains("launchd："); }));
  EXPECT_TRUE(GuiLog::tail(1).endsWith("launchd：没有加载这个服务"));
}

TEST_F(StartUpTest, ASignedInUserGetsEverythingAndConnectsOnlyByChoice) {
  core.Answer(kHello, R"({"app_name": "Acme", "logged_in": true, "cleared_proxy": "127.0.0.1:1"})");
  Start();
  EXPECT_EQ(model.appName(), "Acme");
  EXPECT_EQ(model.account().value().balance, 1250);
  EXPECT_TRUE(model.nodesLoaded());
  EXPECT_TRUE(Toast().startsWith("检测到失效的系统代理 127.0.0.1:1（"));
  EXPECT_EQ(core.Count(kLatency), 1);
  EXPECT_EQ(core.Count(kConnect), 0);
}

TEST_F(StartUpTest, ConnectsByItselfWithoutAskingAboutConflicts) {
  model.settings().set(setting::kAutoConnect, true);
  Start();
  EXPECT_TRUE(model.connected());
  EXPECT_EQ(core.Count(kConflicts), 0);
}

TEST_F(StartUpTest, TheLastGoodReinstallLinkSurvivesABrokenAnswer) {
  model.settings().set(setting::kReinstallDownloadUrl, "https://example.com/old.pkg");
  core.Answer(kInfo, R"({"download_url": " \t", "website": " https://example.com "})");
  StartSignedOut();
  EXPECT_EQ(model.tenant().reinstallURL(), "https://example.com/old.pkg");
  model.settings().set(setting::kReinstallDownloadUrl, "file:///old.pkg");
  EXPECT_EQ(model.tenant().reinstallURL(), "https://example.com");
}

TEST_F(StartUpTest, AReleaseIsOfferedOnceUnlessItIsMandatory) {
  core.Answer(kUpdate, R"({"available": true, "version_code": 2})");
  StartSignedOut();
  EXPECT_EQ(core.Calls(kUpdate).at(0).Query, "refresh=1");
  EXPECT_FALSE(model.dialogs().current().value().locked);
  model.dialogs().clear();
  clock.Advance(1h);
  EXPECT_FALSE(model.dialogs().current());

  core.Answer(kUpdate, R"({"available": true, "version_code": 2, "force": true})");
  model.dialogs().show(to::About());
  clock.Advance(1h);
  EXPECT_TRUE(model.dialogs().current().value().locked);
}

TEST_F(StartUpTest, TheErrorReportFallsBackOnTheStateOfTheService) {
  QString report;
  const auto fetch = [&] {
    report.clear();
    model.request(&model, model.errorReport()).then([&](const QString& text) { report = text; });
    return SettleUntil([&] { return !report.isEmpty(); });
  };
  core.Answer(kLogsExport, "core log");
  ASSERT_TRUE(fetch());
  EXPECT_EQ(report, "core log");

  GuiLog::write(GuiLog::info, "a line");
  core.Refuse(kLogsExport, "no");
  ASSERT_TRUE(fetch());
  EXPECT_TRUE(report.startsWith("Fenwa 1.0.0 · "));
  EXPECT_TRUE(report.contains("【服务状态】\r\n服务 socket：在；"));
  EXPECT_TRUE(report.contains("launchd：查不到\r\n\r\n【界面日志】\r\n"));
  EXPECT_TRUE(report.endsWith("a line\r\n"));
}

TEST_F(SignOutTest, ALapsedSignInClearsTheAccountsStateAndExplainsItself) {
  Start();
  core.Refuse(kAccount, "panel down");
  model.loadAccount();
  model.memo().remember(listing::kOrders, {{.trade_no = "1"}});
  model.push(to::Orders());
  model.dialogs().show(to::About(), 420, true);
  Settle();
  ASSERT_EQ(model.accountError(), "panel down");

  status["logged_in"] = false;
  clock.Advance(1s);
  EXPECT_EQ(model.phase(), Phase::auth);
  EXPECT_NE(model.authNotice(), "");
  EXPECT_FALSE(model.account() || model.memo().get(listing::kOrders) || model.navigation().top() ||
               model.dialogs().current() || model.nodesLoaded());
  EXPECT_EQ(model.accountError(), "");

  core.ForgetCalls();
  clock.Advance(5s);
  EXPECT_EQ(core.Count(kStatus) + core.Count(kNodes), 0);
}

TEST_F(SignOutTest, AnswersAskedForBeforeItNeverReachTheNextAccount) {
  Start();
  core.Answer(kOrders, R"([{"trade_no": "of the first account"}])");
  for (const Route& route : {kAccount, kOrders, kConnect}) core.Hold(route);
  model.loadAccount();
  model.memo().load(listing::kOrders);
  model.toggleConnect();
  Settle();
  model.logout();
  Settle();

  status["state"] = "stopped";
  core.Answer(kAccount, R"({"email": "next@example.com"})");
  model.showMain();
  core.ReleaseOne(kAccount, 1);
  for (const Route& route : {kAccount, kOrders, kConnect}) core.Release(route);
  EXPECT_EQ(model.account().value().email, "next@example.com");
  EXPECT_FALSE(model.memo().get(listing::kOrders) || model.connected() || model.busy());
}

TEST_F(SignOutTest, EnteringTheMainViewStopsWhenTheSignInEndsUnderIt) {
  core.Refuse(kStatus, "expired", "auth");
  Start();
  clock.Advance(5s);
  EXPECT_EQ(model.phase(), Phase::auth);
  EXPECT_EQ(core.Count(kStatus), 1);
  EXPECT_EQ(core.Count(kLatency), 0);
  EXPECT_EQ(core.Count(kUpdate), 1);
}

TEST_F(SignOutTest, SigningOutShowsNoNoticeEvenWhenThePollSeesItFirst) {
  Start();
  core.Hold(kLogout);
  model.logout();
  status["logged_in"] = false;
  clock.Advance(1s);
  EXPECT_EQ(model.phase(), Phase::auth);
  EXPECT_EQ(model.authNotice(), "");
}

TEST_F(SignOutTest, SigningOutNeedsNoCore) {
  Start();
  core.StopListening();
  model.logout();
  Settle();
  EXPECT_EQ(model.phase(), Phase::auth);
}

TEST_F(RequestTest, OutlivesItsOwnerForTheModelOnly) {
  Start();
  core.Answer(kShopDeposit, R"({"trade_no": "T1"})");
  QStringList effects;
  const auto send = [&](QObject* owner) {
    model.request(owner, model.core().deposit(100))
        .commit([&](const OrderResult& order) { effects << "model " + order.trade_no; })
        .then([&] { effects << "owner"; });
  };
  QObject stays;
  send(&stays);
  Settle();
  send(std::make_unique<QObject>().get());
  Settle();
  EXPECT_EQ(effects.join(", "), "model T1, owner, model T1");
}

TEST_F(RequestTest, AFailureGoesToTheToastTheOwnerOrTheSignInView) {
  Start();
  QObject owner;
  QProperty<bool> busy;
  QProperty<QString> error("earlier");
  const auto sendInline = [&] { model.request(&owner, model.core().transfer(1)).busy(busy).errorTo(error); };

  core.Refuse(kInviteTransfer, "refused");
  sendInline();
  EXPECT_TRUE(busy && error.value().isEmpty());
  EXPECT_EQ(Toast(), "");
  EXPECT_TRUE(!busy && error.value() == "refused");

  model.request(&owner, model.core().transfer(1));
  EXPECT_EQ(Toast(), "refused");

  core.Refuse(kInviteTransfer, "expired", "auth");
  sendInline();
  Settle();
  EXPECT_EQ(model.phase(), Phase::auth);
  EXPECT_EQ(error.value(), "");

  sendInline();  // Signed out, that kind is a refusal like any other.
  Settle();
  EXPECT_EQ(error.value(), "expired");
}

TEST_F(RequestTest, APagesPollPausesWithTheWindowAndEndsWithThePage) {
  auto page = std::make_unique<QObject>();
  int runs = 0;
  model.poll(page.get(), 2s, [&] { ++runs; });
  clock.Advance(4s);
  model.setWindowVisible(false);
  clock.Advance(10s);
  model.setWindowVisible(true);
  clock.Advance(2s);
  page.reset();
  clock.Advance(10s);
  EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace fenwa::desktop
