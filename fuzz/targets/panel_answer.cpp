// The data of a panel's answer, read as each record in turn and put to use.

#include "core/app/relays/account_summary.h"
#include "core/app/relays/gift_card.h"
#include "core/app/relays/html_lines.h"
#include "core/panel/records.h"
#include "core/panel/remote_config.h"
#include "fuzz/support/target.h"

namespace fenwa::fuzz {
namespace {

using namespace panel;

constexpr int64_t kNow = 1'800'000'000;

template <class Record>
Record read(const json::Value& data) {
  const Record record = json::FromValue<Record>(data).value_or(Record{});
  Check(json::Decode<Record>(json::Encode(record)).has_value(), "a record that was read can be passed on");
  return record;
}

template <class... Records>
void readEach(const json::Value& data) {
  (read<Records>(data), ...);
}

void run(std::string_view input) {
  app::HtmlLines(std::string(input));
  const auto data = json::Parse(input);
  if (!data) return;
  readEach<GuestConfig, PaymentMethod, Coupon, Order, InviteInfo, CommConfig, Notice, Ticket, RemoteConfig>(
      *data);
  read<Plan>(*data).PeriodList();
  const auto subscription = read<SubscribeInfo>(*data);
  const auto user = read<UserInfo>(*data);
  for (const bool xboard : {false, true}) app::Summarize(subscription, user, xboard, kNow);
  app::RenewableUser(subscription, kNow);
  app::ReadGiftPreview({*data, true});
  app::ReadGiftResult(*data);
}

const bool kRegistered = Register("panel_answer", run);

}  // namespace
}  // namespace fenwa::fuzz
