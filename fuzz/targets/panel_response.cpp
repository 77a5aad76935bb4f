// What a panel sends back, status line and all, as each of the client's requests takes it: through the HTTP
// client, the reading of its status and error message, and the record in "data".

#include <sys/socket.h>

#include "base/text.h"
#include "core/netx/stack.h"
#include "core/panel/api.h"
#include "fuzz/support/target.h"
#include "fuzz/support/temp_folder.h"

namespace fenwa::fuzz {
namespace {

using namespace panel;

constexpr std::string_view kTenant = R"({
  "tenant_id": "fuzz-panel", "app_name": "Fenwa", "api_domains": ["http://127.0.0.1:9"],
  "public_dns": [], "public_doh": [], "clock_urls": []
})";

// The panel, as the route through the engine reaches it: every connection reads the same answer.
class Panel {
 public:
  Panel() {
    registration_ = stack_.SetOwnDialer([this]() -> netx::Dialer {
      return [this](const Context&, const std::string&, uint16_t) -> Result<UniqueFd> {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return FailErrno("socketpair");
        UniqueFd near(pair[0]);
        far_.emplace_back(pair[1]);
        // The answer fits the socket's buffer, so it can wait there for the request.
        Check(::send(pair[1], answer_.data(), answer_.size(), MSG_NOSIGNAL) == ssize_t(answer_.size()),
              "the answer fits the socket");
        ::shutdown(pair[1], SHUT_WR);
        return near;
      };
    });
  }

  API& Answering(std::string_view answer) {
    answer_ = answer;
    far_.clear();
    stack_.ResetOwnRoute();
    return api_;
  }

 private:
  TempFolder folder_;
  const tenant::Config tenant_ = tenant::Parse(kTenant).value();
  netx::Stack stack_{netx::Settings{.ResolvConf = folder_.Path / "resolv.conf"}, Clock::System()};
  store::Store store_{folder_.Path};
  Domains domains_{tenant_, store_, Clock::System()};
  API api_{tenant_, stack_, domains_, [] { return std::string("token"); }};
  netx::Registration registration_;
  std::string_view answer_;
  std::vector<UniqueFd> far_;
};

template <class T>
void check(const Result<T>& result) {
  if (result) return;
  const Error& error = result.error();
  Check(!error.Message.empty(), "a failure says what went wrong");
  Check(ValidUtf8(error.Message) == error.Message, "a failure is readable text");
  Check(error.Status == 0 || (error.Status >= 100 && error.Status < 1000), "a failure's status is HTTP's");
}

void run(std::string_view input) {
  static Panel panel;
  API& api = panel.Answering(input);
  const Context ctx;

  check(api.Login(ctx, "customer@example.test", "password"));
  check(api.Register(ctx, "customer@example.test", "password", "123456", ""));
  check(api.SendEmailCode(ctx, "customer@example.test"));
  check(api.GuestConfig(ctx));
  check(api.UserInfo(ctx));
  check(api.Subscribe(ctx));
  check(api.Plans(ctx));
  check(api.PlanByID(ctx, 3));
  check(api.PaymentMethods(ctx));
  check(api.CheckCoupon(ctx, "PRO10", 3));
  check(api.SaveOrder(ctx, 3, "month_price", ""));
  check(api.SaveDeposit(ctx, 500));
  check(api.Orders(ctx));
  check(api.OrderDetail(ctx, "2026010112345678"));
  check(api.OrderStatus(ctx, "2026010112345678"));
  check(api.Checkout(ctx, "2026010112345678", 1));
  check(api.GiftCardCheck(ctx, "GIFT-2000"));
  check(api.RedeemGiftCard(ctx, "GIFT-2000"));
  check(api.Invite(ctx));
  check(api.CommissionLogs(ctx));
  check(api.CommConfig(ctx));
  check(api.TrafficLog(ctx));
  check(api.Notices(ctx));
  check(api.Tickets(ctx));
  check(api.Ticket(ctx, 1));
  check(api.CloseTicket(ctx, 1));
}

const bool kRegistered = Register("panel_response", run);

}  // namespace
}  // namespace fenwa::fuzz
