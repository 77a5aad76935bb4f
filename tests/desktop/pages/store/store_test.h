#pragma once

#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {

using namespace std::chrono_literals;
using namespace protocol;
using testing::JsonObject;

// A store with two payment methods, in which the order "T1" waits for ¥19.90.
class StoreTest : public testing::WindowTest {
 protected:
  StoreTest() {
    core.Answer(kShopPaymentMethods,
                R"([{"id": 4, "name": "支付宝"}, {"id": 5, "name": "USDT", "fee_percent": 1.5}])");
    core.Answer(kShopOrder, R"({"trade_no": "T1"})");
    core.Answer(kOrders, "[]");
    core.Answer(kOrdersCheckout, R"({"url": "https://pay.test/T1"})");
    core.Answer(kOrdersStatus, "{}");
    setOrder(R"("total": 1990)");
  }

  void setOrder(const QByteArray& members) {
    core.Answer(kOrdersDetail, R"({"trade_no": "T1", )" + members + "}");
  }

  template <class Destination>
  bool isAt() {
    testing::Settle();
    return model.navigation().top() && std::holds_alternative<Destination>(model.navigation().top()->page);
  }

  // How often the plan has been taken for changed.
  int planChanges() {
    testing::Settle();
    return model.memo().get(MemoKey<int>{"planChange"}).value_or(0);
  }
};

}  // namespace fenwa::desktop
