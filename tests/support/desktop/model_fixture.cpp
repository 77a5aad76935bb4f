/*
 * Puts an application model before a fake core whose answers follow two JSON objects, the status
 * and the node list. The constructor scripts the fixed answers and then the handlers that read
 * these objects at each request and change them on connect, disconnect and choice of node. A test
 * may script other answers or edit the objects before it calls a start method, which starts the
 * model and settles.
 */
#include "support/desktop/model_fixture.h"

#include <QJsonDocument>

#include "desktop/client/gui_log.h"
#include "desktop/i18n/l.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

constexpr const char* kNodeList = R"({"mode": "rule", "tun": false, "nodes": [
  {"tag": "🇭🇰 香港 01", "type": "shadowsocks", "region": "HK"},
  {"tag": "🇯🇵 日本 01", "type": "trojan", "region": "JP"},
  {"tag": "🇺🇸 美国 01", "type": "vmess", "region": "US"}]})";

constexpr const char* kAccountSummary = R"({"email": "ada@example.com", "has_plan": true, "plan_id": 1,
  "plan_name": "标准版", "state": "ok", "used": 10737418240, "total": 107374182400, "expired_at": 4102444800,
  "reset_day": 12, "balance": 1250})";

QByteArray okWith(const QJsonObject& body) { return FakeCore::Ok(QJsonDocument(body).toJson()); }

}  // namespace

// The model is the last member, so the core, clock, tools and settings that environment() draws on
// exist before it and outlive it.
ModelTest::ModelTest()
    : core((folder / "core.sock").c_str()),
      defaults((folder / "defaults.ini").c_str(), QSettings::IniFormat),
      status(JsonObject(R"({"state": "stopped", "logged_in": true})")),
      nodes(JsonObject(kNodeList)),
      model(environment()) {
  desktop::GuiLog::open((folder / "gui.log").c_str());
  desktop::L::apply("zh");
  model.settings().set(desktop::setting::kLanguage, "zh");
  core.Answer(kHello, R"({"version": "1.0.0", "app_name": "Fenwa", "logged_in": true})");
  core.Answer(kInfo, R"({"version_name": "1.0.0", "version_code": 100})");
  core.Answer(kAccount, kAccountSummary);
  core.Answer(kTraffic, R"({"up": 0, "down": 0})");
  core.Answer(kConflicts, "{}");
  core.Answer(kUpdate, "{}");
  scriptConnection();
}

void ModelTest::Start() {
  model.start();
  Settle();
}

void ModelTest::StartSignedOut() {
  // Replaces the constructor's answer to kHello, so it has to come before the start.
  core.Answer(kHello, R"({"version": "1.0.0", "app_name": "Fenwa", "logged_in": false})");
  Start();
}

QString ModelTest::Toast() {
  Settle();
  return model.toast();
}

desktop::Environment ModelTest::environment() {
  return {.bundle = {"test", "com.fenwa.mac.test", "Fenwa", "1.0.0"},
          .socketPaths = {core.SocketPath()},
          .scheduler = clock,
          .defaults = defaults,
          .tools = tools,
          .openInBrowser = [this](const QUrl& url) {
            openedLinks << url.toString(QUrl::FullyEncoded);
            return browserWorks;
          }};
}

void ModelTest::scriptConnection() {
  const auto choose = [this](const QJsonObject& body) {
    nodes["selected"] = body["node"];
    // Mode and TUN change only when the request carries them; a connect that names just a node
    // leaves both as they were.
    for (const char* key : {"mode", "tun"}) {
      if (body.contains(key)) nodes[key] = body[key];
    }
  };
  // The object is read anew for each request, so a test's direct edit shows in the next answer.
  core.On(kStatus, [this](auto&) { return okWith(status); });
  core.On(kNodes, [this](auto&) { return okWith(nodes); });
  core.On(kNodesUpdate, [this](auto&) { return okWith(nodes); });
  core.On(kPrefs, [this, choose](const FakeCore::Call& call) {
    choose(call.Body);
    return okWith(nodes);
  });
  // Unlike kPrefs, this does not answer with the list; the new choice shows in the next answer
  // that carries it.
  core.On(kSelect, [choose](const FakeCore::Call& call) {
    choose(call.Body);
    return FakeCore::Ok(R"({"switched": true})");
  });
  core.On(kConnect, [this, choose](const FakeCore::Call& call) {
    choose(call.Body);
    status["state"] = "running";
    return okWith(status);
  });
  core.On(kDisconnect, [this](auto&) {
    status["state"] = "stopped";
    return okWith(status);
  });
}

}  // namespace fenwa::testing
