#include "desktop/model/shop.h"

#include "desktop/model/traffic_reset.h"
#include "support/desktop/model_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using testing::Settle;

using ShopTest = testing::ModelTest;

TEST(TrafficReset, TheCurrentPlanDecidesAndTheAccountStandsIn) {
  const QList<StorePlan> priced{{.id = 1}, {.id = 2, .periods = {{kResetPeriod, "", 500}}, .current = true}};
  const QList<StorePlan> unpriced{{.id = 2, .current = true}};
  const Account used{.used = 80, .total = 100, .plan_id = 7, .reset_price = 900, .reset_cycle = 3};
  const auto with = [&](auto change) {
    Account account = used;
    change(account);
    return account;
  };
  const Account unknown = with([](Account& a) { a.reset_price.reset(), a.reset_unknown = true; });
  const struct {
    Account account;
    QList<StorePlan> plans;
    bool offered;
    std::optional<TrafficReset> reset;
  } cases[] = {
      {used, priced, true, {{2, false, 3, 500}}},
      {used, {}, true, {{7, false, 3, 900}}},
      {used, unpriced, false, {}},
      {unknown, {}, true, {{7, false, 3}}},
      {unknown, unpriced, false, {}},
      {with([](Account& a) { a.reset_free = true; }), priced, true, {{2, true, 3}}},
      {with([](Account& a) { a.plan_id = 0; }), {}, false, {}},
      {with([](Account& a) { a.used = 79; }), priced, false, {{2, false, 3, 500}}},
      {with([](Account& a) { a.state = "expired"; }), priced, false, {{2, false, 3, 500}}},
  };
  for (const auto& it : cases) {
    EXPECT_EQ(TrafficReset::offered(it.account, it.plans), it.offered) << &it - cases;
    EXPECT_EQ(TrafficReset::plan(it.account, it.plans), it.reset) << &it - cases;
  }
}

TEST_F(ShopTest, OnlyTheLatestPlanChangeSyncsTheNodesAndASignOutEndsIt) {
  Start();
  afterPlanChange(model);
  clock.Advance(2s);
  afterPlanChange(model);
  for (const auto& [wait, syncs] : {std::pair{3s, 0U}, {1s, 1U}, {10s, 1U}, {1s, 2U}, {60s, 2U}}) {
    clock.Advance(wait);
    EXPECT_EQ(core.Count(kNodesUpdate), syncs);
  }
  afterPlanChange(model);
  model.showAuth();
  clock.Advance(20s);
  EXPECT_EQ(core.Count(kNodesUpdate), 2U);
}

TEST_F(ShopTest, RenewalOpensTheCheckoutOnlyForAPlanThatCanBeRenewed) {
  Start();
  const std::pair<QByteArray, bool> cases[] = {
      {R"("renew": true, "periods": [{"key": "month_price", "amount": 1}])", true},
      {R"("renew": true, "sold_out": true, "periods": [{"key": "month_price", "amount": 1}])", false},
      {R"("renew": true, "periods": [{"key": "reset_price", "amount": 1}])", false},
      {R"("periods": [{"key": "month_price", "amount": 1}])", false}};
  for (const auto& [terms, renewable] : cases) {
    model.navigate(Page::connect);
    core.Answer(kShopPlans, R"([{"id": 2, "current": true, )" + terms + "}]");
    renew(model);
    Settle();
    EXPECT_EQ(model.navigation().top().has_value(), renewable) << terms.data();
    EXPECT_EQ(model.page(), renewable ? Page::connect : Page::store);
  }
}

}  // namespace
}  // namespace fenwa::desktop
