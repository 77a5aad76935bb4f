// What a panel sends back, status line and all, as the client's requests take it: through the HTTP client,
// the reading of its status and error message, and the record in "data".

#include <sys/socket.h>

#include <map>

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

using Request = void (*)(API& api, const Context& ctx);

// Each of the client's requests, by name.
const std::map<std::string_view, Request> kRequests = {
    {"Login",
     [](API& api, const Context& ctx) { check(api.Login(ctx, "customer@example.test", "password")); }},
    {"Register",
     [](API& api, const Context& ctx) {
       check(api.Register(ctx, "customer@example.test", "password", "123456", ""));
     }},
    {"SendEmailCode",
     [](API& api, const Context& ctx) { check(api.SendEmailCode(ctx, "customer@example.test")); }},
    {"GuestConfig", [](API& api, const Context& ctx) { check(api.GuestConfig(ctx)); }},
    {"UserInfo", [](API& api, const Context& ctx) { check(api.UserInfo(ctx)); }},
    {"Subscribe", [](API& api, const Context& ctx) { check(api.Subscribe(ctx)); }},
    {"Plans", [](API& api, const Context& ctx) { check(api.Plans(ctx)); }},
    {"PlanByID", [](API& api, const Context& ctx) { check(api.PlanByID(ctx, 3)); }},
    {"PaymentMethods", [](API& api, const Context& ctx) { check(api.PaymentMethods(ctx)); }},
    {"CheckCoupon", [](API& api, const Context& ctx) { check(api.CheckCoupon(ctx, "PRO10", 3)); }},
    {"SaveOrder", [](API& api, const Context& ctx) { check(api.SaveOrder(ctx, 3, "month_price", "")); }},
    {"SaveDeposit", [](API& api, const Context& ctx) { check(api.SaveDeposit(ctx, 500)); }},
    {"Orders", [](API& api, const Context& ctx) { check(api.Orders(ctx)); }},
    {"OrderDetail", [](API& api, const Context& ctx) { check(api.OrderDetail(ctx, "2026010112345678")); }},
    {"OrderStatus", [](API& api, const Context& ctx) { check(api.OrderStatus(ctx, "2026010112345678")); }},
    {"Checkout", [](API& api, const Context& ctx) { check(api.Checkout(ctx, "2026010112345678", 1)); }},
    {"GiftCardCheck", [](API& api, const Context& ctx) { check(api.GiftCardCheck(ctx, "GIFT-2000")); }},
    {"RedeemGiftCard", [](API& api, const Context& ctx) { check(api.RedeemGiftCard(ctx, "GIFT-2000")); }},
    {"Invite", [](API& api, const Context& ctx) { check(api.Invite(ctx)); }},
    {"CommissionLogs", [](API& api, const Context& ctx) { check(api.CommissionLogs(ctx)); }},
    {"CommConfig", [](API& api, const Context& ctx) { check(api.CommConfig(ctx)); }},
    {"TrafficLog", [](API& api, const Context& ctx) { check(api.TrafficLog(ctx)); }},
    {"Notices", [](API& api, const Context& ctx) { check(api.Notices(ctx)); }},
    {"Tickets", [](API& api, const Context& ctx) { check(api.Tickets(ctx)); }},
    {"Ticket", [](API& api, const Context& ctx) { check(api.Ticket(ctx, 1)); }},
    {"CloseTicket", [](API& api, const Context& ctx) { check(api.CloseTicket(ctx, 1)); }},
};

// The first line may name the request that the rest answers; without a name, every request takes it.
void run(std::string_view input) {
  static Panel panel;
  const Context ctx;
  const auto [name, answer] = Cut(input, "\n").value_or(std::pair(std::string_view(), input));
  if (const auto request = kRequests.find(name); request != kRequests.end()) {
    request->second(panel.Answering(answer), ctx);
    return;
  }
  API& api = panel.Answering(input);
  for (const auto& [_, request] : kRequests) request(api, ctx);
}

const bool kRegistered = Register("panel_response", run);

}  // namespace
}  // namespace fenwa::fuzz
