// What holds for every relay: the cached answers, refused sign-ins, and a panel that misbehaves.
#include <future>

#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

using Session = RelayTest;
using SessionOnEitherPanel = EitherPanelTest;
// The prefix is empty, so the test names carry just the panel type. Tests on SessionOnEitherPanel
// run once for each entry of kPanelTypes, those on Session once.
INSTANTIATE_TEST_SUITE_P(, SessionOnEitherPanel, kPanelTypes, PanelTypeName);

// PanelPath is where a test plants a fault or counts requests. It stays empty where a test revokes
// sign-ins instead, which needs no path.
struct Relay {
  protocol::Route Route;
  const char* PanelPath;
  json::Object Body{};
};

const Relay kCachedReads[] = {
    {kAccount, "user/getSubscribe"},
    {kShopPlans, "user/plan/fetch"},
    {kShopPaymentMethods, "user/order/getPaymentMethod"},
    {kNotices, "user/notice/fetch"},
    {kTickets, "user/ticket/fetch"},
    {kInvite, "user/invite/fetch"},
    {kTrafficLog, "user/stat/getTrafficLog"},
};

const Relay kPayments[] = {
    {kShopOrder, "user/order/save", {{"plan_id", 3}, {"period", "year_price"}}},
    {kOrdersCheckout, "user/order/checkout", {{"trade_no", "1"}, {"method", 1}}},
    {kInviteTransfer, "user/transfer", {{"amount", 100}}},
    {kInviteWithdraw, "user/ticket/withdraw", {{"method", "USDT"}, {"account", "T1"}}},
};

TEST_P(SessionOnEitherPanel, KeepsTheSignInAndTheAnswersUntilSignOut) {
  std::vector<std::string> answers;
  for (const auto& read : kCachedReads) {
    // "null" is how an empty cache reads. Checking it first proves that the answers compared after
    // the restart come from the calls made here.
    EXPECT_EQ(Cached(read.Route), "null") << read.Route.Path;
    answers.push_back(Text(Call(read.Route)));
  }
  Call(kOrders);
  // Orders are fetched but not kept, which also leaves the name cache_orders.json free for the
  // rename below.
  EXPECT_EQ(Cached(kOrders), "null");

  // The process has to end and start anew so that the answers can only come from the data folder.
  EXPECT_EQ(core.Stop(), 0);
  core.Start();
  EXPECT_TRUE(SignedIn());
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(Cached(kCachedReads[i].Route), answers[i]);

  // A file under another name counts as absent.
  std::filesystem::rename(core.DataFolder() / "cache_plans.json", core.DataFolder() / "cache_orders.json");
  EXPECT_EQ(Cached(kOrders), "null");

  SignOut();
  // The renamed cache_orders.json is still here, so sign-out must remove cache files that no route
  // wrote under that name.
  for (const auto& file : std::filesystem::directory_iterator(core.DataFolder())) {
    EXPECT_THAT(file.path().filename().string(), Not(AnyOf(StartsWith("cache_"), "session.bin", "sub.bin")));
  }
  EXPECT_EQ(Try(kAccount).error().Kind, "auth");
}

TEST_F(Session, FailsTheSignInWhenTheTokenCannotBeStored) {
  SignOut();
  // A folder that is not empty cannot be replaced by a file, so storing the token fails although
  // the panel accepts the password.
  std::filesystem::create_directories(core.DataFolder() / "session.bin" / "in the way");
  EXPECT_FALSE(Try(kLogin, {{"email", sandbox.Info().Email}, {"password", sandbox.Info().Password}}));
  EXPECT_FALSE(SignedIn());
}

TEST_F(Session, SignsOutWhenAnyRelayIsRefused) {
  // The bodies below are for routes that refuse a blank field or a zero amount themselves. Without
  // them the request would end before the panel could refuse the token.
  std::vector<Relay> relays{
      {kOrders},
      {kOrdersDetail},
      {kOrdersStatus},
      {kOrdersCancel},
      {kShopCoupon},
      {kGiftRedeem},
      {kInviteCode},
      {kTicketsGet},
      {kTicketsClose},
      {kPasswordChange},
      {kSubscriptionReset},
      {kShopDeposit, "", {{"amount", 1}}},
      {kTicketsReply, "", {{"message", "m"}}},
      {kTicketsCreate, "", {{"subject", "s"}, {"message", "m"}}},
  };
  std::ranges::copy(kCachedReads, std::back_inserter(relays));
  std::ranges::copy(kPayments, std::back_inserter(relays));
  for (const auto& relay : relays) {
    SCOPED_TRACE(relay.Route.Path);
    // The refusal ends the session, so each round needs the SignIn at its end to give the next one
    // a token to lose.
    sandbox.RevokeSignIns();
    const auto answer = Try(relay.Route, relay.Body);
    ASSERT_EQ(ErrorOf(answer), "登录已过期，请重新登录");
    EXPECT_EQ(answer.error().Kind, "auth");
    EXPECT_FALSE(SignedIn());
    SignIn();
  }
  // An expired sign-in is an ordinary outcome and leaves no failure in the log.
  EXPECT_THAT(Text(Call(kLogs)), Not(HasSubstr("登录已过期")));
}

TEST_F(Session, StoresNoAnswerThatArrivesAfterSignOut) {
  std::vector<std::future<Result<json::Value>>> late;
  for (const auto& read : kCachedReads) {
    // Forgetting earlier requests makes AwaitReceived wait for this one. Times = 1 holds just this
    // request and lets later ones to the same path through.
    sandbox.ForgetReceived();
    sandbox.Inject({.Path = read.PanelPath, .Times = 1, .Hold = true});
    // The lambda outlives the iteration, which works because read refers to an element of an array
    // at namespace scope.
    late.push_back(std::async(std::launch::async, [&] { return Try(read.Route); }));
    ASSERT_TRUE(sandbox.AwaitReceived(read.PanelPath));
  }
  SignOut();
  // With another account signed in, a late answer that was stored would show one user's data to
  // another.
  SignIn(Sandbox::kOtherEmail);
  sandbox.Lift();

  // The late callers still get their answers; what must not happen is that these reach the cache.
  for (auto& answer : late) EXPECT_TRUE(answer.get());
  for (const auto& read : kCachedReads) EXPECT_EQ(Cached(read.Route), "null") << read.Route.Path;
}

TEST_F(Session, SurvivesTheLateRefusalOfAnEarlierToken) {
  for (const bool signOutBetween : {true, false}) {
    // The held request carries the revoked token, so it is refused once lifted, by which time a
    // newer token is in use.
    sandbox.RevokeSignIns();
    sandbox.Inject({.Path = "user/order/fetch", .Hold = true});
    auto late = std::async(std::launch::async, [&] { return Try(kOrders); });
    ASSERT_TRUE(sandbox.AwaitReceived("user/order/fetch"));
    if (signOutBetween) SignOut();
    SignIn();
    sandbox.Lift();

    const auto answer = late.get();
    ASSERT_FALSE(answer);
    // The kind is empty, not "auth", because the refusal concerns a token that is no longer
    // current. The account call then shows that the new sign-in still works.
    EXPECT_EQ(answer.error().Kind, "");
    EXPECT_EQ(Call(kAccount).at("state"), "ok");
  }
}

TEST_F(Session, DoesNotUndoASignOutThatOvertookAPasswordChange) {
  // A password change signs in again through this path. Holding it there puts the sign-out between
  // the change and the arrival of the new token.
  sandbox.Inject({.Path = "passport/auth/login", .Hold = true});
  auto late = std::async(std::launch::async, [&] {
    return Try(kPasswordChange, {{"old", sandbox.Info().Password}, {"password", "a new password"}});
  });
  ASSERT_TRUE(sandbox.AwaitReceived("passport/auth/login"));
  SignOut();
  sandbox.Lift();
  // The outcome of the change is left open; what counts is that its token does not bring the
  // session back.
  late.wait();
  EXPECT_FALSE(SignedIn());
}

TEST_P(SessionOnEitherPanel, KeepsEverythingWhenThePanelTalksNonsense) {
  // Each message is the required start of the refusal. An HTML page contributes its heading, and a
  // failed connection adds the address on a second line.
  const std::pair<SandboxFault, const char*> faults[] = {
      {{.Status = 502, .Body = "<html><h1>Bad Gateway</h1></html>"},
       "HTTP 502，返回的不是面板数据：Bad Gateway"},
      {{.Status = 429, .Body = "{}"}, "请求失败（429）"},
      {{.Body = R"({"data":null})"}, "服务器返回格式错误"},
      {{.Body = R"({"data":"text"})"}, "服务器返回格式错误"},
      {{.Body = R"({"data":[{"name":1,"title":1,"subject":1},7]})"}, "服务器返回格式错误"},
      {{.Cut = true}, "网络连接失败，请稍后重试\n127.0.0.1"},
  };
  for (const auto& read : kCachedReads) {
    SCOPED_TRACE(read.Route.Path);
    const std::string good = Text(Call(read.Route));
    // The pair is copied, so the path can be filled in without touching the constant table.
    for (auto [fault, message] : faults) {
      fault.Path = read.PanelPath;
      sandbox.Inject(fault);
      EXPECT_THAT(Refusal(read.Route), StartsWith(message));
      sandbox.Lift();
    }
    EXPECT_EQ(Cached(read.Route), good);
  }
  EXPECT_TRUE(SignedIn());
}

TEST_F(Session, KeepsEverythingWhenThePanelIsSilentOrDown) {
  const std::string good = Text(Call(kNotices));
  // With the backup gone and nothing lifting the hold, the core's own time limit has to end the
  // request.
  sandbox.Stop("backup");
  sandbox.Inject({.Path = "user/notice/fetch", .Hold = true});
  EXPECT_THAT(Refusal(kNotices), StartsWith("网络连接失败，请稍后重试"));
  sandbox.Stop("panel");
  EXPECT_THAT(Refusal(kNotices), StartsWith("网络连接失败，请稍后重试"));
  EXPECT_EQ(Cached(kNotices), good);
  EXPECT_TRUE(SignedIn());
}

TEST_P(SessionOnEitherPanel, NeverRepeatsAPaymentWhoseAnswerIsLost) {
  // The first element names its type, which settles the element type of the whole list. In all
  // three cases the panel may have acted although no usable answer came back.
  for (const auto& fault :
       {SandboxFault{.Lose = true}, {.Cut = true}, {.Status = 504, .Body = "<h1>Timeout</h1>"}}) {
    for (const auto& payment : kPayments) {
      SCOPED_TRACE(payment.Route.Path);
      Call(kAccount);  // Leaves a connection to reuse, which is when HTTP clients like to try again.
      sandbox.ForgetReceived();
      SandboxFault placed = fault;
      placed.Path = payment.PanelPath;
      sandbox.Inject(placed);
      EXPECT_FALSE(Try(payment.Route, payment.Body));
      // A second request could order or pay twice, so a failed payment is reported and not sent
      // again.
      EXPECT_EQ(sandbox.Received(payment.PanelPath).size(), 1);
    }
  }
}

}  // namespace
}  // namespace fenwa::testing
