/*
 * Checks the routing rule and chain pages against a core that stores what it is sent: a save
 * replaces the saved object, and the next load returns it together with the nodes n1 to n3. Tests
 * click through the pages and read the outcome from that object with Saved. Refusals and holds
 * override single answers to show failed loads, refused saves and late replies.
 */
#include <QJsonArray>
#include <QJsonDocument>

#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::JsonObject;

// Before a core that keeps what it is sent.
class Rules : public testing::WindowTest {
 protected:
  Rules() {
    core.Answer(kRules, R"({"default": [{"type": "MATCH"}, {"type": "PROCESS-NAME", "supported": false}]})");
    KeepSettings();
    core.On(kSetAdvanced, [this](const auto& call) {
      // The body replaces the whole object, so a page that sent just its own part would lose the
      // rest, and later checks would see it.
      saved = call.Body;
      return core.Ok("{}");
    });
  }

  void KeepSettings() {
    core.On(kAdvanced, [this](const auto&) {
      return core.Ok(
          QJsonDocument(QJsonObject{{"settings", saved}, {"nodes", QJsonArray{"n1", "n2", "n3"}}}).toJson());
    });
  }

  QJsonValue Saved(const char* key) {
    // Lets pending work finish first, so that a save just triggered is already in the object.
    testing::Settle();
    return saved.value(key);
  }

  // Chain c occupies n1 although it is disabled, and chain gone names two nodes that the core does
  // not list. Later tests rely on both.
  QJsonObject saved = JsonObject(R"({
      "custom_rules": [{"id": "a", "type": "DOMAIN", "value": "a.test", "target": "node:n1"},
                       {"id": "b", "type": "DOMAIN", "value": "b.test", "target": "block"}],
      "chains": [{"id": "c", "entries": ["n1"], "exit": {"name": "家", "host": "h", "port": "1"}, "enabled": false},
                 {"id": "gone", "entries": ["x", "y"], "exit": {"host": "h", "port": "2"}}]})");
};

TEST_F(Rules, AreAddedEditedMovedAndDeleted) {
  StartAt(to::Rules());
  EXPECT_EQ(TextOf("defaults").simplified(), "1 其他流量 MATCH 代理 2 PROCESS-NAME 不支持，已跳过");
  Click("add");
  Type("value", " ");
  Press(Qt::Key_Return);
  EXPECT_EQ(TextOf("error"), "规则内容不能为空");
  Type("value", " c.test ");
  Press(Qt::Key_Return);
  // Two rules exist already, so the new one is appended at index 2, with its value trimmed.
  EXPECT_EQ(Saved("custom_rules")[2]["value"], "c.test");

  Click("rule-a");
  Type("value", "z.test");
  Click("confirm");
  // Moving down swaps the rule with its neighbour: a, b, c.test becomes b, a, c.test. That puts it
  // at index 1, and deleting b brings it back to 0.
  ChooseOn("rule-a", "下移");
  EXPECT_EQ(Saved("custom_rules")[1].toObject(),
            JsonObject(R"({"id": "a", "type": "DOMAIN", "value": "z.test", "target": "node:n1"})"));
  ChooseOn("rule-b", "删除");
  EXPECT_EQ(Toast(), "已删除规则");
  EXPECT_EQ(Saved("custom_rules")[0]["id"], "a");
}

TEST_F(Rules, AFailedFirstLoadOffersARetryInPlaceOfTheSpinner) {
  core.Refuse(kRules, "磁盘已满");
  StartAt(to::Rules());
  EXPECT_EQ(Toast(), "磁盘已满");
  EXPECT_TRUE(Has("loadFailed") && Shows("磁盘已满"));
  core.Answer(kRules, R"({"default": []})");
  Click("重试");
  EXPECT_TRUE(Has("rule-a"));
  EXPECT_FALSE(Has("loadFailed"));
}

TEST_F(Rules, TheChainPageOffersARetryAfterAFailedFirstLoadToo) {
  core.Refuse(kAdvanced, "磁盘已满");
  StartAt(to::Chains());
  EXPECT_TRUE(Has("loadFailed") && Shows("磁盘已满"));
  // The refusal took the place of the answer set up in the constructor, so it has to be installed
  // again before the retry.
  KeepSettings();
  Click("重试");
  EXPECT_TRUE(Has("chain-c"));
}

TEST_F(Rules, ARefusedDeleteIsTakenBackAndNotAnnounced) {
  core.Refuse(kSetAdvanced, "磁盘已满");
  StartAt(to::Chains());
  ChooseOn("chain-c", "删除");
  EXPECT_EQ(Toast(), "磁盘已满");
  // The row is back after the refusal, and the toast carries the core's error instead of the
  // message that the item was deleted.
  EXPECT_TRUE(Has("chain-c"));
}

TEST_F(Rules, ASaveThatEndsAfterCancelClosesNoOtherDialog) {
  Start();
  for (const auto& [page, row] :
       {std::pair<SubPage, QString>(to::Rules(), "rule-a"), {to::Chains(), "chain-c"}}) {
    model.push(page);
    core.Hold(kSetAdvanced);
    Click(row);
    Click("confirm");
    // Cancel closes the editor while its save is still held. The answer then arrives with another
    // dialog open, and that one must stay.
    Click("cancel");
    model.dialogs().show(to::About());
    core.Release(kSetAdvanced);
    EXPECT_TRUE(Has("version"));
    Click("close");
  }
  EXPECT_EQ(core.Count(kSetAdvanced), 2);
}

TEST_F(Rules, ANewChainTakesOnlyFreeNodesAndTurnsChainsOn) {
  StartAt(to::Chains());
  Click("添加出口规则");
  // A node used by any chain is not offered again, even if that chain is switched off, as c is.
  EXPECT_FALSE(Has("node-n1"));
  Click("confirm");
  EXPECT_EQ(TextOf("error"), "请填写出口代理地址");
  Type("host", " exit.test ");
  // The port is read as a number and stored in its plain form, so +0080 becomes 80.
  Type("port", "+0080");
  Click("segment-http");
  // TLS is ticked under HTTP and then left behind by the change to SOCKS5, so the saved value is
  // false.
  Click("tls");
  Click("segment-socks5");
  // The nodes are clicked in reverse, yet they are saved in list order. They are the only two free
  // ones, which is why the button now offers to clear the selection.
  Click("node-n3");
  Click("node-n2");
  EXPECT_EQ(TextOf("all"), "取消全选");
  Click("confirm");

  const QJsonValue chain = Saved("chains")[2];
  EXPECT_EQ(chain["entries"], (QJsonArray{"n2", "n3"}));
  EXPECT_EQ(chain["exit"]["host"].toString() + ':' + chain["exit"]["port"].toString(), "exit.test:80");
  EXPECT_EQ(chain["exit"]["tls"], false);
  // The starting settings have no such key; adding a chain sets it.
  EXPECT_EQ(Saved("chain_enabled"), true);

  Click("enabled-c");
  EXPECT_EQ(Saved("chains")[0]["enabled"], true);
  EXPECT_FALSE(HasDialog());
}

TEST_F(Rules, AChainWhoseNodesHaveAllVanishedIsNotSavedEmpty) {
  StartAt(to::Chains());
  Click("chain-gone");
  // The two selected are the vanished x and y, still counted, and the two on offer are n2 and n3,
  // as n1 belongs to chain c. Saving drops the vanished ones, which leaves none and stops the
  // save.
  EXPECT_EQ(TextOf("counts") + TextOf("all"), "已选 2 · 2 个可选全选可用");
  Click("confirm");
  EXPECT_EQ(TextOf("error"), "请至少选择一个节点");
  EXPECT_EQ(core.Count(kSetAdvanced), 0);
}

}  // namespace
}  // namespace fenwa::desktop
