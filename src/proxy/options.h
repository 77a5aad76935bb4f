#pragma once

#include <cstdint>
#include <map>
#include <optional>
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
  bool NoServerName = false;  // Send no SNI; the certificate is still checked against ServerName.
  // The SHA-256 of the server's certificate in lower-case hex, or empty. It names the one certificate to
  // trust, whether or not Insecure is set: that certificate passes without the chain and name checks, and
  // any other fails.
  std::string CertificateSha256;

  bool operator==(const TlsOptions&) const = default;
  void Describe(auto& field) {
    field("enabled", Enabled);
    field("server_name", ServerName, json::kOmitEmpty);
    field("no_server_name", NoServerName, json::kOmitEmpty);
    field("insecure", Insecure, json::kOmitEmpty);
    field("alpn", Alpn, json::kOmitEmpty);
    field("fingerprint", Fingerprint, json::kOmitEmpty);
    field("certificate_sha256", CertificateSha256, json::kOmitEmpty);
  }
};

struct TransportOptions {
  // "ws"; "http" for an HTTP/1.1 request header in front of the bare stream; or empty for the bare stream.
  std::string Type;
  std::string Method;  // http: "GET" when empty.
  std::string Path;
  std::map<std::string, std::string> Headers;  // "Host" replaces the server's name in the request.

  bool operator==(const TransportOptions&) const = default;
  void Describe(auto& field) {
    field("type", Type, json::kOmitEmpty);
    field("method", Method, json::kOmitEmpty);
    field("path", Path, json::kOmitEmpty);
    field("headers", Headers, json::kOmitEmpty);
  }
};

// Hysteria 2's own fields.
struct Hysteria2Options {
  std::vector<std::string>
      Ports;  // Server ports to hop over, "443" or "20000-30000"; ServerPort alone when empty.
  int HopIntervalSeconds = 0;  // How long one port of Ports is used; 30 when 0.
  // When above HopIntervalSeconds, each hop takes its interval at random from that one up to this one.
  int HopIntervalMaxSeconds = 0;
  std::string Obfs;  // "salamander", or empty.
  std::string ObfsPassword;
  int UpMbps = 0;    // The bandwidth the client claims; 0 leaves the congestion control to the client.
  int DownMbps = 0;  // What the client asks the server to send at most; 0 for no limit.

  bool operator==(const Hysteria2Options&) const = default;
  void Describe(auto& field) {
    field("ports", Ports, json::kOmitEmpty);
    field("hop_interval_seconds", HopIntervalSeconds, json::kOmitEmpty);
    field("hop_interval_max_seconds", HopIntervalMaxSeconds, json::kOmitEmpty);
    field("obfs", Obfs, json::kOmitEmpty);
    field("obfs_password", ObfsPassword, json::kOmitEmpty);
    field("up_mbps", UpMbps, json::kOmitEmpty);
    field("down_mbps", DownMbps, json::kOmitEmpty);
  }
};

// TUIC's own fields.
struct TuicOptions {
  std::string CongestionControl;  // "cubic", "new_reno" or "bbr"; "cubic" when empty.
  std::string UdpRelayMode;       // "native" or "quic"; "native" when empty.
  bool ZeroRtt = false;           // Send the first requests in 0-RTT data where the server allows.
  int HeartbeatMs = 0;            // 10 s when 0.
  int RequestTimeoutMs = 0;       // For the connection's handshake and authentication; 8 s when 0.

  bool operator==(const TuicOptions&) const = default;
  void Describe(auto& field) {
    field("congestion_control", CongestionControl, json::kOmitEmpty);
    field("udp_relay_mode", UdpRelayMode, json::kOmitEmpty);
    field("zero_rtt", ZeroRtt, json::kOmitEmpty);
    field("heartbeat_ms", HeartbeatMs, json::kOmitEmpty);
    field("request_timeout_ms", RequestTimeoutMs, json::kOmitEmpty);
  }
};

// AnyTLS's own fields.
struct AnyTlsOptions {
  int IdleCheckSeconds = 0;    // How often idle sessions are looked at; 30 when 0.
  int IdleTimeoutSeconds = 0;  // How long a session may stay idle before it is closed; 60 when 0.
  int MinIdleSessions = 0;     // Idle sessions kept open however long they have been idle.

  bool operator==(const AnyTlsOptions&) const = default;
  void Describe(auto& field) {
    field("idle_check_seconds", IdleCheckSeconds, json::kOmitEmpty);
    field("idle_timeout_seconds", IdleTimeoutSeconds, json::kOmitEmpty);
    field("min_idle_sessions", MinIdleSessions, json::kOmitEmpty);
  }
};

// Type is "direct", "block", "selector", "urltest", "socks", "http", "shadowsocks", "trojan", "vmess",
// "vless", "hysteria2", "tuic", "anytls", or one that the program registered. A type ignores the fields that
// are not its own.
struct OutboundOptions {
  std::string Type;
  std::string Tag;

  std::string Server;
  int ServerPort = 0;
  std::string Username;  // socks, http
  std::string Password;  // socks, http, shadowsocks, trojan, hysteria2, tuic, anytls
  std::string Method;    // The cipher of shadowsocks; that of vmess ("auto" when empty).
  std::string Uuid;      // vmess, vless, tuic
  bool NoUdp = false;    // anytls: the node carries no datagrams.
  TlsOptions Tls;        // hysteria2 and tuic: always on, whatever Enabled says.
  Hysteria2Options Hysteria2;
  TuicOptions Tuic;
  AnyTlsOptions AnyTls;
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
    field("server", Server, json::kOmitEmpty);
    field("server_port", ServerPort, json::kOmitEmpty);
    field("username", Username, json::kOmitEmpty);
    field("password", Password, json::kOmitEmpty);
    field("method", Method, json::kOmitEmpty);
    field("uuid", Uuid, json::kOmitEmpty);
    field("no_udp", NoUdp, json::kOmitEmpty);
    field("tls", Tls);
    field("hysteria2", Hysteria2, json::kOmitEmpty);
    field("tuic", Tuic, json::kOmitEmpty);
    field("anytls", AnyTls, json::kOmitEmpty);
    field("transport", Transport);
    field("detour", Detour, json::kOmitEmpty);
    field("members", Members, json::kOmitEmpty);
    field("default", Default, json::kOmitEmpty);
    field("url", Url, json::kOmitEmpty);
    field("interval_seconds", IntervalSeconds, json::kOmitEmpty);
  }
};

struct InboundOptions {
  std::string Type;  // "mixed" or "tun".
  std::string Tag;

  std::string Listen;  // mixed: the address to listen on.
  int ListenPort = 0;
  // mixed: other computers use it. They may not reach this one, and hold a smaller share of its resources.
  bool Shared = false;

  std::vector<std::string> Addresses;  // tun: the device's prefixes, at most one for each family.
  int Mtu = 0;

  bool operator==(const InboundOptions&) const = default;
  void Describe(auto& field) {
    field("type", Type);
    field("tag", Tag);
    field("listen", Listen, json::kOmitEmpty);
    field("listen_port", ListenPort, json::kOmitEmpty);
    field("shared", Shared, json::kOmitEmpty);
    field("addresses", Addresses, json::kOmitEmpty);
    field("mtu", Mtu, json::kOmitEmpty);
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
    field("domains", Domains, json::kOmitEmpty);
    field("suffixes", Suffixes, json::kOmitEmpty);
    field("keywords", Keywords, json::kOmitEmpty);
    field("prefixes", Prefixes, json::kOmitEmpty);
    field("source_prefixes", SourcePrefixes, json::kOmitEmpty);
    field("ports", Ports, json::kOmitEmpty);
    field("rule_sets", RuleSets, json::kOmitEmpty);
    field("no_resolve", NoResolve, json::kOmitEmpty);
    field("mode", Mode, json::kOmitEmpty);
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
  // The user whose traffic the instance carries. Another user's connections go out directly, past the rules
  // and unrecorded; those whose socket is not found on this computer count as the user's.
  std::optional<uint32_t> User;

  bool operator==(const RouteOptions&) const = default;
  void Describe(auto& field) {
    field("mode", Mode);
    field("rules", Rules, json::kOmitEmpty);
    field("rule_sets", RuleSets, json::kOmitEmpty);
    field("final", Final);
    field("bind_interface", BindInterface, json::kOmitEmpty);
    field("auto_detect_interface", AutoDetectInterface, json::kOmitEmpty);
    field("find_process", FindProcess, json::kOmitEmpty);
    field("user", User, json::kOmitEmpty);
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
    field("type", Type, json::kOmitEmpty);
    field("tag", Tag);
    field("address", Address, json::kOmitEmpty);
    field("detour", Detour, json::kOmitEmpty);
    field("resolver", Resolver, json::kOmitEmpty);
    field("hosts", Hosts, json::kOmitEmpty);
    field("servers", Servers, json::kOmitEmpty);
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

  std::string FakeRange;  // The IPv4 prefix of fake addresses for captured queries; none when empty.
  std::vector<std::string> FakeExcluded;  // Domain suffixes that always get their real address.

  bool operator==(const DnsOptions&) const = default;
  void Describe(auto& field) {
    field("servers", Servers, json::kOmitEmpty);
    field("direct", Direct, json::kOmitEmpty);
    field("remote", Remote, json::kOmitEmpty);
    field("nodes", Nodes, json::kOmitEmpty);
    field("local", Local, json::kOmitEmpty);
    field("ipv6", Ipv6, json::kOmitEmpty);
    field("fake_range", FakeRange, json::kOmitEmpty);
    field("fake_excluded", FakeExcluded, json::kOmitEmpty);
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
    field("debug", Debug, json::kOmitEmpty);
    field("inbounds", Inbounds);
    field("outbounds", Outbounds);
    field("route", Route);
    field("dns", Dns);
    field("extra_roots", ExtraRoots, json::kOmitEmpty);
    field("cache_file", CacheFile, json::kOmitEmpty);
  }
};

}  // namespace fenwa::proxy
