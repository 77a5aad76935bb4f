#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fields.h"
#include "base/result.h"

// The imaginary Mac that the stand-in's tools read and change.
namespace fenwa::platform::standin {

struct ManualProxy {
  bool On = false;
  std::string Server;
  int Port = 0;

  bool operator==(const ManualProxy&) const = default;
  void Describe(auto& field) {
    field("on", On);
    field("server", Server);
    field("port", Port);
  }
};

struct NetworkService {
  std::string Name;    // also that of its hardware port
  std::string Device;  // empty for a service without one, such as a VPN
  bool Enabled = true;
  ManualProxy Web;
  ManualProxy SecureWeb;
  ManualProxy Socks;
  bool PacOn = false;
  std::string PacUrl;
  bool Discovery = false;
  std::vector<std::string> Dns;      // set by hand
  std::vector<std::string> DhcpDns;  // handed out by the network

  bool operator==(const NetworkService&) const = default;
  void Describe(auto& field) {
    field("name", Name);
    field("device", Device);
    field("enabled", Enabled);
    field("web", Web);
    field("secure_web", SecureWeb);
    field("socks", Socks);
    field("pac_on", PacOn);
    field("pac_url", PacUrl);
    field("discovery", Discovery);
    field("dns", Dns);
    field("dhcp_dns", DhcpDns);
  }
};

struct Vpn {
  std::string Id;
  std::string Name;
  std::string Status = "Connected";
  std::string Interface;  // empty when the system knows no state of it
  bool OverridePrimary = false;

  void Describe(auto& field) {
    field("id", Id);
    field("name", Name);
    field("status", Status);
    field("interface", Interface);
    field("override_primary", OverridePrimary);
  }
};

struct ApplicationFirewall {
  bool On = false;
  bool BlockAll = false;
  std::map<std::string, bool> Allowed;  // by program path

  void Describe(auto& field) {
    field("on", On);
    field("block_all", BlockAll);
    field("allowed", Allowed);
  }
};

// Makes commands fail, or hang until their time is up. Such a command changes nothing.
struct Fault {
  std::string Match;  // any part of the command line; empty for every command
  bool Hang = false;
  int Skip = 0;  // so many matching commands still work
  int Hits = 0;  // counts the commands it has struck

  void Describe(auto& field) {
    field("match", Match);
    field("hang", Hang);
    field("skip", Skip);
    field("hits", Hits);
  }
};

struct State {
  std::vector<NetworkService> Services{{.Name = "Wi-Fi", .Device = "en0"},
                                       {.Name = "Ethernet", .Device = "en1"}};
  std::vector<Vpn> Vpns;
  ApplicationFirewall Firewall;
  std::map<std::string, std::vector<std::string>> Jobs;  // launchd's, by label; never run
  std::map<std::string, std::string> Environment;        // launchd's
  std::vector<Fault> Faults;
  std::vector<std::string>
      Commands;  // the latest command lines, oldest first: "networksetup -getwebproxy Wi-Fi"

  void Describe(auto& field) {
    field("services", Services);
    field("vpns", Vpns);
    field("firewall", Firewall);
    field("jobs", Jobs);
    field("environment", Environment);
    field("faults", Faults);
    field("commands", Commands);
  }
};

// The state in its JSON file, shared safely between threads and processes. A missing or damaged file holds
// the default state, and a process that is killed leaves the file whole.
class StateFile {
 public:
  explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}

  State Read() const;
  Result<> Edit(const std::function<void(State&)>& change) const;

 private:
  std::filesystem::path path_;
};

}  // namespace fenwa::platform::standin
