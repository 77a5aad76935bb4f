#include "core/app/nodes/latency.h"

#include <future>

#include "fake_nodes.h"

namespace fenwa::app {
namespace {

using Values = std::map<std::string, int64_t>;

class LatencyTest : public UserTest {
 protected:
  Values run() {
    EXPECT_TRUE(latency_.Test());
    EXPECT_TRUE(Eventually([&] { return !latency_.Get().Testing; }));
    return latency_.Get().Values;
  }
  Texts tried() {
    const std::lock_guard lock(mutex_);
    return tried_;
  }

  // "both.example" and "six.example" resolve. Port 443 accepts, port 4 over IPv4 only, and port 9 after a
  // second.
  const PingNetwork network_{
      [](const Context&, const std::string& host, const sub::Profile&) -> std::vector<IP> {
        if (host == "both.example")
          return {*IP::Parse("192.0.2.1"), *IP::Parse("192.0.2.2"), *IP::Parse("2001:db8::1")};
        if (host == "six.example") return {*IP::Parse("2001:db8::6")};
        return {};
      },
      [this](const Context& ctx, const IP& address, uint16_t port) -> Result<> {
        std::unique_lock lock(mutex_);
        tried_.push_back(address.String());
        lock.unlock();
        if (port == 443 || (port == 4 && address.Is4()) || (port == 9 && clock_.Sleep(ctx, 1s))) return {};
        return Fail("connection refused");
      }};

  std::mutex mutex_;
  Texts tried_;
  tenant::Config tenant_{.LatencyDivisor = 2};
  const std::shared_ptr<sub::Profile> profile_ = std::make_shared<sub::Profile>();
  const ProfileSource source_ = [this] { return profile_; };
  FakeNodes nodes_;
  Session session_{store_};
  AutoPick autoPick_{store_, session_, source_, nodes_, log_, clock_};
  Latency latency_{tenant_, source_, network_, nodes_, autoPick_, log_, clock_};
};

TEST_F(LatencyTest, ShowsScaledTimesAndSumsUpTheFailures) {
  profile_->Nodes = {NodeAt("up", "both.example"), NodeAt("notice", "127.0.0.1"),
                     NodeAt("unknown", "gone.example"), NodeAt("refuses", "192.0.2.9", 1),
                     NodeAt("no port", "192.0.2.9", 0)};
  for (const char* tag : {"half", "limit", "slow", "silent", "unbuilt"}) {
    profile_->Nodes.push_back(NodeAt(tag, "198.51.100.7"));
    profile_->Nodes.back().Meta.UDPOnly = true;
  }
  nodes_.Answering({{"half", 151}, {"limit", 5000}, {"slow", 5001}});
  nodes_.Lacking({"unbuilt"});

  EXPECT_EQ(run(), (Values{{"up", 1},
                           {"unknown", 0},
                           {"refuses", 0},
                           {"no port", 0},
                           {"half", 76},
                           {"limit", 2500},
                           {"slow", 0},
                           {"silent", 0},
                           {"unbuilt", 0}}));
  EXPECT_THAT(
      logged(),
      ElementsAre("延迟测试：9 个节点，5 个超时（L2×2，L1×1，L2?×1，L3?×1；*.*.100.7×2，*.*.2.9×1）"));
  EXPECT_EQ(log_.Mask("gone.example"), "***");

  profile_->Nodes.resize(1);
  EXPECT_EQ(run(), (Values{{"up", 1}}));
  EXPECT_EQ(logged().size(), 1u);
}

TEST_F(LatencyTest, MeasuresSixteenAtATimeInOneRunAndRepicks) {
  Must(session_.SignIn("token"));
  for (int i = 0; i < 20; ++i) profile_->Nodes.push_back(NodeAt(std::to_string(i), "192.0.2.1", 9));
  EXPECT_TRUE(latency_.Test());
  clock_.WaitForSleepers(16);
  EXPECT_FALSE(latency_.Test());
  EXPECT_EQ(tried().size(), 16u);

  clock_.Advance(1s);
  ASSERT_TRUE(Eventually([&] { return latency_.Get().Values.size() == 16 && nodes_.Rounds == 1; }));
  EXPECT_EQ(latency_.Get().Values.at("0"), 500);
  EXPECT_TRUE(latency_.Get().Testing);
}

TEST_F(LatencyTest, TriesOneAddressOfEachFamilyWithAHeadStartForIPv6) {
  const auto ping = [&](const char* server, int port) {
    return TcpPing({}, clock_, network_, NodeAt("n", server, port), *profile_, 5s);
  };
  ping("both.example", 1);
  ping("six.example", 1);
  ping("::ffff:192.0.2.3", 1);
  EXPECT_THAT(std::exchange(tried_, {}), ElementsAre("192.0.2.1", "2001:db8::6", "192.0.2.3"));

  profile_->IPv6 = true;
  EXPECT_EQ(ping("both.example", 443).Millis, 1);
  auto second = std::async(std::launch::async, ping, "both.example", 4);
  ASSERT_TRUE(Eventually([&] { return tried().size() == 2; }));
  clock_.Tick(299ms);
  EXPECT_THAT(tried(), ElementsAre("2001:db8::1", "2001:db8::1"));
  clock_.Advance(1ms);
  EXPECT_GT(second.get().Millis, 0);
}

}  // namespace
}  // namespace fenwa::app
