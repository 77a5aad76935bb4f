// A request to one of the control routes, as the server hands it on: through the real routes and the real
// application object, over a data folder of its own. The provider's panel is an address where nobody listens.
//
// The input is "METHOD /path?query", a line with the language, and the body.

#include <unistd.h>

#include <map>

#include "base/text.h"
#include "core/api/dispatcher.h"
#include "core/api/routes.h"
#include "core/app/machine.h"
#include "core/service/user_context.h"
#include "fuzz/support/target.h"
#include "fuzz/support/temp_folder.h"
#include "platform/standin/standin.h"

namespace fenwa::fuzz {
namespace {

// Only loopback: no panel, no public resolver, no clock to ask.
constexpr std::string_view kTenant = R"({
  "tenant_id": "fuzz-routes", "app_name": "Fenwa", "version_name": "1.0.0", "version_code": 100,
  "api_domains": ["http://127.0.0.1:9"], "latency_url": "http://127.0.0.1:9/",
  "public_dns": [], "public_doh": [], "remote_dns": "127.0.0.1", "clock_urls": []
})";

class Keeper final : public api::KeepConnected {
 public:
  bool Enabled(uid_t uid) const override { return enabled_.contains(uid) && enabled_.at(uid); }
  Result<> SetEnabled(uid_t uid, bool enabled) override {
    enabled_[uid] = enabled;
    return {};
  }
  void UserConnected(uid_t) override {}
  void UserDisconnected(uid_t) override {}

 private:
  std::map<uid_t, bool> enabled_;
};

// A per-user core's, less the process around it.
class Host final : public api::Host {
 public:
  Host(app::Machine& machine, service::DataFolder& folder) : machine_(machine), context_(machine, folder) {}

  const app::Machine& Machine() const override { return machine_; }
  api::KeepConnected* Keeper() override { return &keeper_; }
  const api::User* Find(uid_t) override { return &context_.User(); }
  Result<const api::User*> Open(uid_t) override { return &context_.User(); }
  void OnHello(const api::User&) override {}
  void WatchDesktop(const platform::Peer&) override {}
  void OnQuit(uid_t) override {}

 private:
  app::Machine& machine_;
  fuzz::Keeper keeper_;
  service::UserContext context_;
};

struct Core {
  TempFolder folder;
  const tenant::Config tenant = tenant::Parse(kTenant).value();
  platform::standin::StandIn tools{folder.Path / "system.json"};
  service::DataFolder data{folder.Path};
  app::Machine machine{tenant, tools, data.Store, false};
  Host host{machine, data};
  api::Dispatcher dispatcher{api::AllRoutes(), host};
};

api::Request readRequest(std::string_view input) {
  api::Request request{.Peer = {::getuid(), ::getpid()}};
  const auto [line, rest] = Cut(input, "\n").value_or(std::pair(input, std::string_view()));
  const auto [language, body] = Cut(rest, "\n").value_or(std::pair(rest, std::string_view()));
  const auto [method, target] = Cut(line, " ").value_or(std::pair(line, std::string_view()));
  const auto [path, query] = Cut(target, "?").value_or(std::pair(target, std::string_view()));
  request.Method = method;
  request.Path = path;
  request.Query = query;
  request.Language = language;
  request.Body = body;
  return request;
}

void run(std::string_view input) {
  static Core core;
  const api::Request request = readRequest(input);
  std::optional<api::Response> response = core.dispatcher.RespondAtOnce(request);
  if (!response) response = core.dispatcher.Respond({}, request);

  Check(response->Status >= 200 && response->Status < 600, "an answer has a status that HTTP knows");
  if (response->ContentType == "application/json") {
    Check(json::Parse(response->Body).has_value(), "an answer is JSON");
  } else {
    Check(request.Path == protocol::kLogsExport.Path || request.Path == protocol::kLogo.Path,
          "only the log export and the logo are not JSON");
  }
}

const bool kRegistered = Register("control_routes", run);

}  // namespace
}  // namespace fenwa::fuzz
