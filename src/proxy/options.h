#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/json_fields.h"

// The option document: everything an Instance is told. Plain values that compare and encode as JSON.
namespace fenwa::proxy {

struct TlsOptions {
  bool Enabled = false;
  std::string ServerName;  // Sent as SNI and checked in the certificate; the server's name when empty.
  bool Insecure = false;   // Accept any certificate.
  std::vector<std::string> Alpn;
  std::string Fingerprint;  // The browser whose ClientHello is preferred ("chrome", "firefox", …), or empty.

  bool operator==(const TlsOptions&) const = default;
  void Describe(auto& field) {
    field("enabled", Enabled);
    field("server_name", ServerName, kOmitEmpty);
    field("insecure", Insecure, kOmitEmpty);
    field("alpn", Alpn, kOmitEmpty);
    field("fingerprint", Fingerprint, kOmitEmpty);
  }
};

struct TransportOptions {
  std::string Type;  // "ws", or empty for the bare stream.
  std::string Path;
  std::map<std::string, std::string> Headers;  // "Host" replaces the server's name in the request.

  bool operator==(const TransportOptions&) const = default;
  void Describe(auto& field) {
    field("type", Type, kOmitEmpty);
    field("path", Path, kOmitEmpty);
    field("headers", Headers, kOmitEmpty);
  }
};

// Type is "direct", "block", "selector", "urltest", "socks", "http", "shadowsocks", "trojan", "vmess",
// "vless", or one that the program registered. A type ignores the fields that are not its own.
struct OutboundOptions {
  std::string Type;
  std::string Tag;

  std::string Server;
  int ServerPort = 0;
  std::string Username;  // socks, http
  std::string Password;  // socks, http, shadowsocks, trojan
  std::string Method;    // The cipher of shadowsocks; that of vmess ("auto" when empty).
  std::string Uuid;      // vmess, vless
  TlsOptions Tls;
  TransportOptions Transport;
  std::string Detour;  // The outbound through which Server is reached; the network itself when empty.

  std::vector<std::string> Members;  // selector, urltest
  std::string Default;               // selector: the member used at first; the first one when empty.
  std::string Url;                   // urltest: the probe page.
  int IntervalSeconds = 0;           // urltest: how old a result may be while the group is in use.

  bool operator==(const OutboundOptions&) const = default;
  void Describe(auto& field) {
    field("type", Type);
    field("tag", Tag);
    field("server", Server, kOmitEmpty);
    field("server_port", ServerPort, kOmitEmpty);
    field("username", Username, kOmitEmpty);
    field("password", Password, kOmitEmpty);
    field("method", Method, kOmitEmpty);
    field("uuid", Uuid, kOmitEmpty);
    field("tls", Tls);
    field("transport", Transport);
    field("detour", Detour, kOmitEmpty);
    field("members", Members, kOmitEmpty);
    field("default", Default, kOmitEmpty);
    field("url", Url, kOmitEmpty);
    field("interval_seconds", IntervalSeconds, kOmitEmpty);
  }
};

struct InboundOptions {
  std::string Type;  // "mixed" or "tun".
  std::string Tag;

  std::string Listen;  // mixed: the address to listen on.
  int ListenPort = 0;

  std::string InterfaceName;           // tun: "utunN"; the first free one when empty.
  std::vector<std::string> Addresses;  // tun: the device's prefixes, at most one for each family.
  int Mtu = 0;

  bool operator==(const InboundOptions&) const = default;
  void Describe(auto& field) {
    field("type", Type);
    field("tag", Tag);
    field("listen", Listen, kOmitEmpty);
    field("listen_port", ListenPort, kOmitEmpty);
    field("interface_name", InterfaceName, kOmitEmpty);
    field("addresses", Addresses, kOmitEmpty);
    field("mtu", Mtu, kOmitEmpty);
  }
};

// A connection matches when any one entry of any list does. A rule without entries matches everything.
struct RuleOptions {
  std::vector<std::string> Domains;
  std::vector<std::string> Suffixes;  // The name itself and every name beneath it.
  std::vector<std::string> Keywords;
  std::vector<std::string> Prefixes;        // Destination addresses, single or in CIDR notation.
  std::vector<std::string> SourcePrefixes;  // The same for the client's address.
  std::vector<std::string> Ports;           // "443" or "8000-8999".
  std::vector<std::string> RuleSets;        // Keys of RouteOptions::RuleSets.
  bool NoResolve = false;                   // Never look a name up just to compare its address.
  std::string Mode;                         // The only routing mode in which the rule counts; all when empty.
  std::string Outbound;

  bool operator==(const RuleOptions&) const = default;
  void Describe(auto& field) {
    field("domains", Domains, kOmitEmpty);
    field("suffixes", Suffixes, kOmitEmpty);
    field("keywords", Keywords, kOmitEmpty);
    field("prefixes", Prefixes, kOmitEmpty);
    field("source_prefixes", SourcePrefixes, kOmitEmpty);
    field("ports", Ports, kOmitEmpty);
    field("rule_sets", RuleSets, kOmitEmpty);
    field("no_resolve", NoResolve, kOmitEmpty);
    field("mode", Mode, kOmitEmpty);
    field("outbound", Outbound);
  }
};

struct RouteOptions {
  std::string Mode;                             // The routing mode at the start.
  std::vector<RuleOptions> Rules;               // The first that matches decides.
  std::map<std::string, std::string> RuleSets;  // Name → file of prefixes and domain suffixes, one a line.
  std::string Final;                            // The outbound when no rule matches.
  std::string BindInterface;         // The interface that the instance's own sockets leave through.
  bool AutoDetectInterface = false;  // Bind them to the default physical interface, whichever it is.
  bool FindProcess = false;          // Look up the program behind each connection.

  bool operator==(const RouteOptions&) const = default;
  void Describe(auto& field) {
    field("mode", Mode);
    field("rules", Rules, kOmitEmpty);
    field("rule_sets", RuleSets, kOmitEmpty);
    field("final", Final);
    field("bind_interface", BindInterface, kOmitEmpty);
    field("auto_detect_interface", AutoDetectInterface, kOmitEmpty);
    field("find_process", FindProcess, kOmitEmpty);
  }
};

struct DnsServerOptions {
  std::string Type;  // Empty for a server on the network, else one that the program registered.
  std::string Tag;

  std::string
      Address;  // "1.2.3.4", "tcp://…", "tls://…" or "https://…/dns-query"; a port may follow the host.
  std::string Detour;    // The outbound that carries the queries; the network itself when empty.
  std::string Resolver;  // The server that looks up the host of Address when there is no detour.

  std::map<std::string, std::string> Hosts;  // Registered types: name → server.
  std::vector<std::string> Servers;          // Registered types: the servers for every other name.

  bool operator==(const DnsServerOptions&) const = default;
  void Describe(auto& field) {
    field("type", Type, kOmitEmpty);
    field("tag", Tag);
    field("address", Address, kOmitEmpty);
    field("detour", Detour, kOmitEmpty);
    field("resolver", Resolver, kOmitEmpty);
    field("hosts", Hosts, kOmitEmpty);
    field("servers", Servers, kOmitEmpty);
  }
};

// Which server answers follows from where a name is going, so DNS and routing cannot disagree.
struct DnsOptions {
  std::vector<DnsServerOptions> Servers;
  std::string Direct;  // For names that leave through a direct outbound.
  std::string Remote;  // For names that may go through a proxy.
  std::string Nodes;   // For the names of the outbounds' own servers.
  std::string Local;   // For names that only the local network knows ("printer.lan"); Direct when empty.
  bool Ipv6 = false;   // Whether destinations are looked up in, and clients told, IPv6 addresses.

  std::vector<std::string> FakeRanges;    // Pools of fake addresses for captured queries; none when empty.
  std::vector<std::string> FakeExcluded;  // Domain suffixes that always get their real address.

  bool operator==(const DnsOptions&) const = default;
  void Describe(auto& field) {
    field("servers", Servers, kOmitEmpty);
    field("direct", Direct, kOmitEmpty);
    field("remote", Remote, kOmitEmpty);
    field("nodes", Nodes, kOmitEmpty);
    field("local", Local, kOmitEmpty);
    field("ipv6", Ipv6, kOmitEmpty);
    field("fake_ranges", FakeRanges, kOmitEmpty);
    field("fake_excluded", FakeExcluded, kOmitEmpty);
  }
};

struct Options {
  bool Debug = false;  // Log every connection, not only failures.
  std::vector<InboundOptions> Inbounds;
  std::vector<OutboundOptions> Outbounds;
  RouteOptions Route;
  DnsOptions Dns;
  std::vector<std::string> ExtraRoots;  // PEM certificates trusted beside the system's.
  std::string CacheFile;                // Where fake addresses outlive the instance; nowhere when empty.

  bool operator==(const Options&) const = default;
  void Describe(auto& field) {
    field("debug", Debug, kOmitEmpty);
    field("inbounds", Inbounds);
    field("outbounds", Outbounds);
    field("route", Route);
    field("dns", Dns);
    field("extra_roots", ExtraRoots, kOmitEmpty);
    field("cache_file", CacheFile, kOmitEmpty);
  }
};

}  // namespace fenwa::proxy
