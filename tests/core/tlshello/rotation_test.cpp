#include "core/tlshello/rotation.h"

#include <gmock/gmock.h>

#include "base/channel.h"
#include "base/encoding.h"
#include "support/client_hello.h"
#include "support/manual_clock.h"

namespace fenwa::tlshello {
namespace {

using ::testing::HasSubstr;

TEST(Preset, EachOffersItsBrowsersCiphersInItsBrowsersOrder) {
  const std::map<std::string_view, std::string> ciphers = {
      {"chrome", "130113021303c02bc02fc02cc030cca9cca8"},
      {"firefox", "130113031302c02bc02fcca9cca8c02cc030"},
      {"iOS", "130113021303c02cc02bcca9c030c02fcca8"}};
  for (const auto& [browser, expected] : ciphers) {
    const auto hello =
        testing::ClientHello([&](SSL* connection) { EXPECT_TRUE(PresetFor(browser).Apply(connection)); });
    EXPECT_THAT(HexEncode(hello), HasSubstr(expected)) << browser;
  }
}

class HelloRotation : public ::testing::Test {
 protected:
  void load(std::string_view state) {
    rotation_.SetPersistence(state, [this](std::string_view written) -> Result<> {
      saved_.Send(std::string(written));
      return {};
    });
  }
  std::string_view code(std::string_view fingerprint = {}) {
    return rotation_.Choose(fingerprint).Hello->Code;
  }
  void handshakes(int count, bool gotThrough) {
    while (count-- > 0) rotation_.Report(rotation_.Choose(""), gotThrough);
  }
  void moveTo(std::string network) {
    network_ = std::move(network);
    clock_.Advance(1min);
  }

  testing::ManualClock clock_;
  std::string network_ = "home";
  Channel<std::string> saved_, logged_;
  Rotation rotation_{clock_, [this] { return network_; }};
};

TEST_F(HelloRotation, MovesOnAfterThreeFailuresInARow) {
  EXPECT_EQ(code("firefox"), "F");
  handshakes(2, false);
  handshakes(1, true);
  handshakes(2, false);
  EXPECT_EQ(code(), "C");

  const auto begunEarlier = rotation_.Choose("");
  handshakes(1, false);
  for (int i = 0; i < 3; ++i) rotation_.Report(begunEarlier, false);
  EXPECT_EQ(code(), "F");
  handshakes(6, false);
  EXPECT_EQ(code(), "C");
}

TEST_F(HelloRotation, RemembersWhatWorkedOnEachNetworkForThirtyDays) {
  load("not JSON");
  rotation_.SetLogger([this](const std::string& text) { logged_.Send(text); });
  EXPECT_EQ(rotation_.Status(), "H：- / C-F-S");
  handshakes(3, false);
  handshakes(1, true);
  const Context patience = Context().WithTimeout(30s);
  const std::string state = saved_.Receive(patience).value();
  EXPECT_THAT(logged_.Receive(patience).value(), HasSubstr("F"));

  moveTo("office");
  EXPECT_EQ(code(), "C");
  load(state);
  moveTo("home");
  EXPECT_EQ(code("chrome"), "F");
  EXPECT_EQ(rotation_.Status(), "H：F / C-F-S");

  clock_.Advance(30 * 24h);
  load(state);
  EXPECT_EQ(code(), "C");
  load(R"({"home": {"code": "Z", "at": 9000000000}})");
  EXPECT_EQ(rotation_.Status(), "H：? / C-F-S");
}

}  // namespace
}  // namespace fenwa::tlshello
