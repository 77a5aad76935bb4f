#include "relay_fixture.h"

namespace fenwa::testing {

std::string Column(const json::Value& list, std::string_view key) {
  json::Array column;
  for (const auto& record : list.as_array()) column.push_back(record.at(key));
  return Text(column);
}

RelayTest::RelayTest(const std::string& panelType)
    : sandbox({.PanelType = panelType}),
      core(sandbox, {.Environment = {{"TZ", "CST-8"}, {"FENWA_CHAT_HOST", "127.0.0.1:1"}}}) {
  // The core's first refresh must not land on top of one that a test asks for.
  EXPECT_TRUE(Eventually([&] { return Call(protocol::kInfo).at("terms_url") != ""; }));
  SignIn();
}

Result<json::Value> RelayTest::Try(protocol::Route route, const json::Object& body,
                                   std::string_view query) const {
  const auto target = fmt::format("{}?{}", route.Path, query);
  const Reply reply = core.Send(route.Method, target, route.Method == "POST" ? Text(body) : "");
  if (reply.Status == 200) return reply.Json();
  EXPECT_EQ(reply.Status, 422) << target;
  return Refuse(reply.Text("error"), reply.Text("kind"));
}

void RelayTest::SignIn(const std::string& email) {
  Call(protocol::kLogin,
       {{"email", email.empty() ? sandbox.Info().Email : email}, {"password", sandbox.Info().Password}});
  NodeFetches();
}

size_t RelayTest::NodeFetches() {
  EXPECT_TRUE(Eventually([&] { return Call(protocol::kNodes).at("updating") == false; }));
  const size_t count = sandbox.Received("client/subscribe").size();
  sandbox.ForgetReceived();
  return count;
}

Params RelayTest::LastParams(std::string_view path) const {
  const auto requests = sandbox.Received(path);
  return requests.empty() ? Params() : requests.back().Params;
}

}  // namespace fenwa::testing
