/*
 * Feeds subscription texts to Parse and compares the nodes, rules, DNS servers, skipped counts and
 * error messages that come out. A node that cannot be used is skipped and counted under a reason,
 * so one bad entry does not cost the user the others; Parse fails when no usable node is left or
 * when the text itself cannot be read. Many cases therefore append their subject to kOneNode,
 * whose single good node keeps the parse going. The Chinese texts are what users see and are
 * compared word for word.
 */
#include "core/sub/parse.h"

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/json.h"
#include "base/text.h"
#include "support/expect.h"

namespace fenwa::embedded {
std::string_view RealPool();
}

namespace fenwa::sub {
namespace {

using testing::ErrorOf;
using testing::Must;
using Texts = std::vector<std::string>;

// Ends with a line break and an unindented list, so a test can append either another "- {...}"
// entry or a new top-level key.
const std::string kOneNode = "proxies:\n- {name: a, type: http, server: a.test, port: 80}\n";

std::string repeated(std::string_view piece, size_t count) {
  std::string text;
  while (count-- > 0) text += piece;
  return text;
}

// The nodes cover what real subscriptions vary: merged blocks, numbers written as text, old key
// names and mixed case. The first node merges port 443 but sets 8388 itself, and its own value
// wins. The vmess server loses its IPv6 brackets and its UUID becomes lower case. A null flow
// counts as absent, and dialer-proxy is ignored without costing the node.
TEST(Subscription, NodesBecomeOutbounds) {
  const Profile profile = Must(Parse(R"(
common: &common {server: a.test, port: "443", password: "0123", skip-cert-verify: false}
ws: &ws {network: ws, ws-opts: {path: ray, headers: {host: cdn.test}}}
proxies:
  - {<<: *common, name: "🇭🇰 01", type: ss, cipher: AES-128-GCM, port: 8388}
  - name: 日本
    <<: [*common, *ws]
    type: trojan
    alpn: [http/1.1]
    client-fingerprint: chrome
  - {name: m, type: vmess, server: "[2001:db8::1]", port: 1, uuid: 11111111-2222-3333-4444-55555555555A,
     cipher: auto, alterId: 0, tls: true, servername: s.test, skip-cert-verify: true}
  - {name: l, type: vless, server: a.test, port: 2, uuid: 11111111-2222-3333-4444-555555555555, flow: null,
     network: ws, ws-path: /old, ws-headers: {Host: h.test}}
  - {name: s, type: socks5, server: a.test, port: 3, username: u, password: p, dialer-proxy: m}
)"))
                              .Profile;

  Texts outbounds;
  for (const Node& node : profile.Nodes) outbounds.push_back(json::Encode(node.Outbound));
  // The trojan node names no server for TLS, so the Host header of its WebSocket is used. Its path
  // "ray" gains the leading slash.
  const Texts expected{
      R"({"type":"shadowsocks","tag":"🇭🇰 01","server":"a.test","server_port":8388,"password":"0123","method":"aes-128-gcm"})",
      R"({"type":"trojan","tag":"日本","server":"a.test","server_port":443,"password":"0123",
          "tls":{"enabled":true,"server_name":"cdn.test","alpn":["http/1.1"],"fingerprint":"chrome"},
          "transport":{"type":"ws","path":"/ray","headers":{"Host":"cdn.test"}}})",
      R"({"type":"vmess","tag":"m","server":"2001:db8::1","server_port":1,"method":"auto",
          "uuid":"11111111-2222-3333-4444-55555555555a","tls":{"enabled":true,"server_name":"s.test","insecure":true}})",
      R"({"type":"vless","tag":"l","server":"a.test","server_port":2,"uuid":"11111111-2222-3333-4444-555555555555",
          "transport":{"type":"ws","path":"/old","headers":{"Host":"h.test"}}})",
      R"({"type":"socks","tag":"s","server":"a.test","server_port":3,"username":"u","password":"p"})"};
  // ASSERT, because the loop below indexes both lists by the length of one.
  ASSERT_EQ(outbounds.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Decoding and encoding the expected text removes its line breaks and gives it the field order
    // of the other side.
    EXPECT_EQ(outbounds[i], json::Encode(Must(json::Decode<proxy::OutboundOptions>(expected[i]))));
  }
  // The region is derived from the node's name.
  EXPECT_EQ(json::Encode(profile.Nodes[1].Meta), R"({"tag":"日本","type":"trojan","region":"JP"})");
}

// The first node has no port, so the first of its ports, 443, is used. Its "auth" is taken as the
// password. Speeds become whole Mbps: "1 Gbps" gives 1000, and "500 kbps" gives 1, since rounding
// down would give 0. The list of HTTP paths and the list of hosts are each reduced to their first
// entry.
TEST(Subscription, NewerNodesKeepTheirFields) {
  const Profile profile = Must(Parse(R"(
proxies:
  - {name: h, type: hysteria2, server: a.test, ports: "443, 20000-30000", hop-interval: "15", auth: s,
     sni: H.test, skip-cert-verify: true, obfs: salamander, obfs-password: o, up: "50 Mbps", down: 200}
  - name: h2
    type: hysteria2
    server: a.test
    port: "8443"
    password: p
    alpn: [h3, h3-29]
    hop-interval: 8-15
    up: 1 Gbps
    down: "500 kbps"
  - {name: t, type: tuic, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, password: p,
     sni: t.test, disable-sni: true, congestion-controller: new-reno, udp-relay-mode: quic, reduce-rtt: true,
     heartbeat-interval: "10000", request-timeout: 8000}
  - {name: a, type: anytls, server: a.test, port: 443, password: p, sni: s.test, client-fingerprint: chrome,
     udp: false, idle-session-check-interval: 10, idle-session-timeout: "60", min-idle-session: 2}
  - name: a2
    type: anytls
    server: a.test
    port: 443
    password: p
    alpn:
      - h2
    udp: true
  - name: v
    type: vmess
    server: a.test
    port: 80
    uuid: 11111111-2222-3333-4444-555555555555
    cipher: auto
    network: http
    http-opts:
      method: POST
      path: [/a, /b]
      headers: {host: [h.test, i.test], Accept: "*/*"}
  - {name: r, type: vless, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, network: raw,
     tls: true, sni: "https://t.me/x", skip-cert-verify: true}
  - {name: n, type: vmess, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, network: none}
)"))
                              .Profile;
  Texts outbounds;
  for (const Node& node : profile.Nodes) outbounds.push_back(json::Encode(node.Outbound));
  // QUIC nodes without an alpn get h3. The vless node's sni is a URL and is dropped, which is
  // possible because that node does not verify certificates; the next test shows an anytls node
  // that does verify being skipped for the same sni.
  const Texts expected{
      R"({"type":"hysteria2","tag":"h","server":"a.test","server_port":443,"password":"s",
          "tls":{"enabled":true,"server_name":"h.test","insecure":true,"alpn":["h3"]},
          "hysteria2":{"ports":["443","20000-30000"],"hop_interval_seconds":15,"obfs":"salamander",
                       "obfs_password":"o","up_mbps":50,"down_mbps":200}})",
      R"({"type":"hysteria2","tag":"h2","server":"a.test","server_port":8443,"password":"p",
          "tls":{"enabled":true,"alpn":["h3","h3-29"]},
          "hysteria2":{"hop_interval_seconds":8,"hop_interval_max_seconds":15,"up_mbps":1000,"down_mbps":1}})",
      R"({"type":"tuic","tag":"t","server":"a.test","server_port":1,"password":"p",
          "uuid":"11111111-2222-3333-4444-555555555555",
          "tls":{"enabled":true,"server_name":"t.test","no_server_name":true,"alpn":["h3"]},
          "tuic":{"congestion_control":"new_reno","udp_relay_mode":"quic","zero_rtt":true,"heartbeat_ms":10000,
                  "request_timeout_ms":8000}})",
      R"({"type":"anytls","tag":"a","server":"a.test","server_port":443,"password":"p","no_udp":true,
          "tls":{"enabled":true,"server_name":"s.test","fingerprint":"chrome"},
          "anytls":{"idle_check_seconds":10,"idle_timeout_seconds":60,"min_idle_sessions":2}})",
      R"({"type":"anytls","tag":"a2","server":"a.test","server_port":443,"password":"p",
          "tls":{"enabled":true,"alpn":["h2"]}})",
      R"({"type":"vmess","tag":"v","server":"a.test","server_port":80,"method":"auto",
          "uuid":"11111111-2222-3333-4444-555555555555",
          "transport":{"type":"http","method":"POST","path":"/a","headers":{"Accept":"*/*","Host":"h.test"}}})",
      R"({"type":"vless","tag":"r","server":"a.test","server_port":1,"uuid":"11111111-2222-3333-4444-555555555555",
          "tls":{"enabled":true,"insecure":true}})",
      R"({"type":"vmess","tag":"n","server":"a.test","server_port":1,"uuid":"11111111-2222-3333-4444-555555555555"})"};
  ASSERT_EQ(outbounds.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(outbounds[i], json::Encode(Must(json::Decode<proxy::OutboundOptions>(expected[i]))));
  }
  EXPECT_EQ(profile.Nodes[0].Meta.Type, "hysteria2");
  // The QUIC nodes' servers listen on UDP alone.
  std::vector<bool> udpOnly;
  for (const Node& node : profile.Nodes) udpOnly.push_back(node.Meta.UDPOnly);
  // hysteria2 and tuic run over QUIC; the five nodes after them do not.
  EXPECT_EQ(udpOnly, (std::vector<bool>{true, true, true, false, false, false, false, false}));
  EXPECT_EQ(json::Encode(profile.Nodes[2].Meta), R"({"tag":"t","type":"tuic","udp_only":true})");
}

// Each entry has one setting that is missing, out of range or not understood. Dropping just that
// setting would give a node that fails to connect or behaves differently from what the provider
// asked for, so the whole node is skipped.
TEST(Subscription, NewerNodesThatCannotBeHonouredAreSkipped) {
  // Ranges must rise and start above zero, so 30000-20000, 15-8 and 0-5 are refused, as is port
  // 70000. A space in the HTTP method or a line break in a header value would change the request
  // that is sent. Plain HTTP transport is refused for trojan, though the test above accepts it for
  // vmess.
  const char* const cases[] = {
      "{type: hysteria2, server: a.test, port: 1}",
      "{type: hysteria2, server: a.test, port: 1, password: p, obfs: salamander}",
      "{type: hysteria2, server: a.test, port: 1, password: p, up: fast}",
      "{type: hysteria2, server: a.test, port: 1, password: p, down: 10 MB/s}",
      "{type: hysteria2, server: a.test, password: p, ports: 30000-20000}",
      "{type: hysteria2, server: a.test, password: p, ports: '443,70000'}",
      "{type: hysteria2, server: a.test, port: 1, password: p, hop-interval: -5}",
      "{type: hysteria2, server: a.test, port: 1, password: p, hop-interval: 15-8}",
      "{type: hysteria2, server: a.test, port: 1, password: p, hop-interval: 0-5}",
      "{type: tuic, server: a.test, port: 1, token: t}",
      "{type: tuic, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555}",
      "{type: tuic, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, password: p, "
      "congestion-controller: vegas}",
      "{type: tuic, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, password: p, "
      "udp-relay-mode: quic-rfc}",
      "{type: anytls, server: a.test, port: 1}",
      "{type: anytls, server: a.test, port: 1, password: p, sni: 'https://t.me/x'}",
      "{type: anytls, server: a.test, port: 1, password: p, min-idle-session: many}",
      "{type: trojan, server: a.test, port: 1, password: p, network: http}",
      "{type: vmess, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, network: http, "
      "http-opts: {method: 'GET /x'}}",
      "{type: vless, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, network: http, "
      "http-opts: {headers: {X: \"a\\r\\nB: c\"}}}",
  };
  for (const char* entry : cases) {
    // Puts a name into the entry: "{type: tuic, ..." becomes "- {name: x, type: tuic, ...".
    // Without it the node would be skipped for its missing name and the case would prove nothing.
    const Parsed parsed = Must(Parse(kOneNode + "- {name: x, " + std::string(entry).substr(1) + "\n"));
    EXPECT_EQ(parsed.Profile.Nodes.size(), 1U) << entry;
    EXPECT_EQ(parsed.Skipped.size(), 1U) << entry;
  }
}

TEST(Subscription, EveryTlsNodeKeepsItsCertificatePin) {
  const std::string pin = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  std::string colons;
  // Writes the pin in its other usual form, upper-case pairs with colons between them: 64 digits
  // become 95 characters. No colon goes before the first pair.
  for (size_t i = 0; i < pin.size(); i += 2) colons += (i ? ":" : "") + Upper(pin.substr(i, 2));
  // Both forms must end up as the same 64 lower-case digits. Argument 2 is two digits short, and
  // argument 3 lacks the colon at index 92, between the last two pairs, so its form is mixed. With
  // "chrome", which is no hash, that makes three nodes skipped.
  const Parsed parsed =
      Must(Parse(fmt::format(R"(
proxies:
  - {{name: t, type: trojan, server: a.test, port: 1, password: p, fingerprint: "{0}"}}
  - {{name: v, type: vmess, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, tls: true,
     skip-cert-verify: true, fingerprint: {1}}}
  - {{name: h, type: hysteria2, server: a.test, port: 1, password: p, fingerprint: {1}}}
  - {{name: u, type: tuic, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, password: p,
     fingerprint: "{0}"}}
  - {{name: short, type: trojan, server: a.test, port: 1, password: p, fingerprint: {2}}}
  - {{name: odd, type: anytls, server: a.test, port: 1, password: p, fingerprint: "{3}"}}
  - {{name: named, type: trojan, server: a.test, port: 1, password: p, fingerprint: chrome}}
)",
                             colons, pin, pin.substr(2), colons.substr(0, 92) + colons.substr(93))));
  Texts pins;
  for (const Node& node : parsed.Profile.Nodes)
    pins.push_back(node.Meta.Tag + " " + node.Outbound.Tls.CertificateSha256);
  EXPECT_EQ(pins, (Texts{"t " + pin, "v " + pin, "h " + pin, "u " + pin}));
  // The pin is kept next to the switched-off verification; neither setting replaces the other.
  EXPECT_TRUE(parsed.Profile.Nodes[1].Outbound.Tls.Insecure);
  EXPECT_EQ(parsed.Skipped, (std::map<std::string, int>{{"证书指纹无效", 3}}));
}

TEST(Subscription, ARealPoolLosesOnlyWhatTheEngineCannotSpeak) {
  const Parsed parsed = Must(Parse(embedded::RealPool()));
  // These counts belong to the embedded pool: 35 entries skipped and 1,090 kept. They must be
  // counted anew when the pool changes.
  EXPECT_EQ(parsed.Skipped, (std::map<std::string, int>{{"流加密", 18}, {"ssr 协议", 17}}));
  std::map<std::string, int> types;
  for (const Node& node : parsed.Profile.Nodes) ++types[node.Meta.Type];
  EXPECT_EQ(types, (std::map<std::string, int>{
                       {"hysteria2", 16}, {"shadowsocks", 179}, {"trojan", 816}, {"vmess", 79}}));
}

TEST(Subscription, UnusableNodesAreCountedByReason) {
  // The prefixes leave the brace open, and each case adds its own setting and closes it.
  const std::string vless =
      "{name: a, type: vless, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555";
  const std::string ss = "{name: a, type: ss, server: a.test, port: 1, password: p";
  const std::string trojan = "{name: a, type: trojan, server: a.test, port: 1, password: p";
  // Where several things are wrong, one reason is counted: a vless node with both a flow and
  // REALITY is listed under REALITY. An unknown protocol is named in the reason, but a type with a
  // line break in it shows as "?", so that it cannot break the message. The UUID that is one digit
  // short is also too long to be taken as a short id.
  const std::pair<std::string, std::string> cases[] = {
      {vless + ", flow: xtls-rprx-vision}", "VLESS 流控"},
      {vless + ", flow: xtls-rprx-vision, tls: true, reality-opts: {public-key: k}}", "REALITY"},
      {vless + ", encryption: aes-128-gcm}", "加密方式"},
      {vless + ", network: h2}", "HTTP/2"},
      {ss + ", cipher: rc4-md5}", "流加密"},
      {ss + ", cipher: 2022-blake3-aes-128-gcm}", "SS 2022"},
      {ss + ", cipher: aes-192-gcm}", "加密方式"},
      {ss + ", cipher: aes-128-gcm, plugin: obfs}", "插件"},
      {trojan + ", network: grpc}", "gRPC"},
      {trojan + ", network: ws, ws-opts: {path: \"/\\r\\nX: y\"}}", "格式有误"},
      {trojan + ", network: quic}", "传输方式"},
      {"{name: a, type: vmess, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-55555555555}",
       "UUID 无效"},
      {"{name: a, type: vmess, server: a.test, port: 1}", "缺少字段"},
      {"{name: a, type: wireguard, server: a.test, port: 1}", "wireguard 协议"},
      {"{name: a, type: \"x\\ny\", server: a.test, port: 1}", "? 协议"},
      {"{name: a, type: hysteria2, server: a.test, port: 1, password: p, obfs: other}", "格式有误"},
      {"{name: a, type: http, server: a.test, port: 65536}", "格式有误"},
      {"{name: a, type: http, server: \"a b\", port: 1}", "格式有误"},
      {"{type: http, server: a.test, port: 1}", "缺少字段"},
      {"{name: a, type: trojan, server: a.test, port: 1}", "缺少字段"},
      {"just a text", "格式有误"},
  };
  for (const auto& [entry, reason] : cases) {
    // Comparing the whole map shows that an entry is counted under exactly one reason.
    EXPECT_EQ(Must(Parse(kOneNode + "- " + entry + "\n")).Skipped, (std::map<std::string, int>{{reason, 1}}))
        << entry;
  }
}

// The most frequent three, and the rest together.
TEST(Subscription, TheWarningNamesTheMostFrequentReasons) {
  std::string unusable;
  // Eleven entries under five reasons. The two reasons that occur once are added up as "其他×2".
  const std::pair<const char*, int> nodes[] = {
      {"{name: a, type: wireguard, server: a.test, port: 1}", 1},
      {"{name: a, type: trojan, server: a.test, port: 1, password: p, network: grpc}", 2},
      {"{name: a, type: ss, server: a.test, port: 1, password: p, cipher: rc4-md5}", 3},
      {"{name: a, type: vless, server: a.test, port: 1, uuid: 11111111-2222-3333-4444-555555555555, flow: x}",
       4},
      {"{type: http, server: a.test, port: 1}", 1},
  };
  // The node is an argument and not part of the format, so its braces are left as they are.
  for (const auto& [node, times] : nodes) unusable += repeated(fmt::format("- {}\n", node), times);
  const std::string warning = "已跳过 11 个无法使用的节点（VLESS 流控×4，流加密×3，gRPC×2，其他×2）";
  const Parsed parsed = Must(Parse(kOneNode + unusable));
  EXPECT_EQ(parsed.Profile.Nodes.size(), 1U);
  EXPECT_EQ(parsed.Warning(), warning);
  // Without a usable node the same warning becomes part of the error.
  EXPECT_EQ(ErrorOf(Parse("proxies:\n" + unusable)), "订阅里没有可用的节点，" + warning);
  // At equal counts the order does not follow the subscription: gRPC comes first there but second
  // in the warning. With two reasons nothing is left for "其他".
  EXPECT_EQ(Must(Parse(kOneNode + "- " + nodes[1].first + "\n- " + nodes[3].first + "\n")).Warning(),
            "已跳过 2 个无法使用的节点（VLESS 流控×1，gRPC×1）");
}

// Servers read an id that is not a UUID as the name of one, as RFC 4122 derives it with SHA-1.
TEST(Subscription, AShortIdOfVmessOrVlessNamesAUuid) {
  const Parsed parsed = Must(Parse(R"(
proxies:
  - {name: a, type: vmess, server: a.test, port: 1, uuid: example}
  - {name: b, type: vless, server: a.test, port: 1, uuid: example}
  - {name: c, type: vless, server: a.test, port: 1, uuid: 用户一}
  - {name: d, type: vmess, server: a.test, port: 1, uuid: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa}
  - {name: e, type: vmess, server: a.test, port: 1, uuid: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa}
)"));
  Texts ids;
  for (const Node& node : parsed.Profile.Nodes) ids.push_back(node.Outbound.Uuid);
  // The first two are equal because the UUID depends on the text alone and not on the protocol.
  // The third group of each begins with 5, the version of UUIDs made from names.
  EXPECT_EQ(ids, (Texts{"feb54431-301b-52bb-a6dd-e1e93e81bb9e", "feb54431-301b-52bb-a6dd-e1e93e81bb9e",
                        "b9c4f9dd-f721-5340-a096-5c3cff929cb2", "d20a3bd4-9d58-52e0-8caa-820ca42d1ad0"}));
  // The longest id, that of the last node, is over the limit for such names and is no UUID either.
  EXPECT_EQ(parsed.Skipped, (std::map<std::string, int>{{"UUID 无效", 1}}));
}

TEST(Subscription, TagsAreUniqueAndNeverTheCoresOwn) {
  std::string text = "proxies:\n";
  // The third name is taken, and so is "a 2", so it becomes "a 3" and the next one "a 4". The
  // core's own names get an underscore, which makes the literal "_block" a duplicate. The last two
  // differ in an invalid byte and become equal once it is replaced, so uniqueness has to be
  // checked after the cleaning.
  for (const char* name : {"a", "a 2", "a", "a", "fenwa-direct", "block", "_block", "x\xFF", "x\xFE"}) {
    text += fmt::format("- {{name: '{}', type: http, server: a.test, port: 80}}\n", name);
  }
  const Parsed parsed = Must(Parse(text));
  Texts tags;
  for (const Node& node : parsed.Profile.Nodes) tags.push_back(node.Outbound.Tag);
  EXPECT_EQ(tags,
            (Texts{"a", "a 2", "a 3", "a 4", "_fenwa-direct", "_block", "_block 2", "x\uFFFD", "x\uFFFD 2"}));
}

TEST(Subscription, RulesAreCheckedAndTheirTargetsFollowed) {
  // A target is followed through the first member of each group: Home leads to Inner and on to
  // DIRECT, which gives direct. Circle contains itself and ends as proxy instead of looping. Rules
  // that cannot be applied stay in the list, marked as unsupported. The commas inside the brackets
  // of AND do not split the rule.
  const std::pair<const char*, const char*> cases[] = {
      {"DOMAIN, A.Test ,a", "DOMAIN a.test proxy"},
      {"DOMAIN-SUFFIX,.cn,Home", "DOMAIN-SUFFIX cn direct"},
      {"domain-keyword,ads,Ads", "DOMAIN-KEYWORD ads block"},
      {"DOMAIN,b.test,Circle", "DOMAIN b.test proxy"},
      {"IP-CIDR6,fc00::/7,DIRECT,no-resolve", "IP-CIDR6 fc00::/7 direct no-resolve"},
      {"GEOIP,LAN,DIRECT", "GEOIP private direct"},
      {"GEOSITE,CN,DIRECT", "GEOSITE cn direct"},
      {"DST-PORT,80-90,REJECT", "DST-PORT 80-90 block"},
      {"MATCH,Home", "MATCH  direct"},
      {"GEOIP,US,a", "GEOIP US proxy unsupported"},
      {"IP-CIDR,10.0.0.0/33,DIRECT", "IP-CIDR 10.0.0.0/33 direct unsupported"},
      {"IP-CIDR,10.0.0.0/8,DIRECT,src", "IP-CIDR 10.0.0.0/8 direct unsupported"},
      {"DST-PORT,90-80,DIRECT", "DST-PORT 90-80 direct unsupported"},
      {"DOMAIN-KEYWORD,,DIRECT", "DOMAIN-KEYWORD  direct unsupported"},
      {"DOMAIN,c.test,PASS", "DOMAIN c.test proxy unsupported"},
      {"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT", "AND ((NETWORK,UDP),(DST-PORT,443)) block unsupported"},
      {"MATCH", "MATCH  proxy unsupported"},
  };
  for (const auto& [line, expected] : cases) {
    const Parsed parsed = Must(Parse(kOneNode + R"(
proxy-groups:
- {name: Home, proxies: [Inner, a]}
- {name: Inner, proxies: [DIRECT]}
- {name: Ads, proxies: [REJECT-DROP, DIRECT]}
- {name: Circle, proxies: [Circle]}
rules:
- )" + line));
    const Rule& rule = parsed.Profile.Rules.List.at(0);
    // MATCH has no value, which is why two spaces stand in its expected text.
    EXPECT_EQ(fmt::format("{} {} {}{}{}", rule.Type, rule.Value, rule.Target,
                          rule.NoResolve ? " no-resolve" : "", rule.Supported ? "" : " unsupported"),
              expected);
  }
}

TEST(Subscription, OnlyServersAreTakenFromTheDnsBlock) {
  const Profile profile = Must(Parse(kOneNode + R"(
ipv6: true
dns:
  enable: true
  listen: 0.0.0.0:53
  default-nameserver: [system, 192.0.2.1]
  nameserver: ["https://d.test/dns-query#Proxy", "quic://d.test", "dhcp://en0"]
  direct-nameserver: tcp://192.0.2.2
  proxy-server-nameserver: [192.0.2.3:5353]
  fallback: [tls://d.test]
  nameserver-policy: {"+.A.test,b.test": 192.0.2.4, "geosite:cn,private": [192.0.2.5]}
)"))
                              .Profile;
  EXPECT_TRUE(profile.IPv6);
  // What cannot be used is left out: system, quic and dhcp servers, the listen address and the
  // policy for geosite. The part after "#" is cut off, and a single text counts as a list of one.
  // The policy key with a comma becomes two lower-case entries with the same server.
  EXPECT_EQ(profile.DNS, (DNS{.Nameserver = {"https://d.test/dns-query"},
                              .Direct = {"tcp://192.0.2.2"},
                              .Bootstrap = {"192.0.2.1"},
                              .ProxyServer = {"192.0.2.3:5353"},
                              .Fallback = {"tls://d.test"},
                              .Policy = {{"+.a.test", {"192.0.2.4"}}, {"b.test", {"192.0.2.4"}}}}));
  // A block that is switched off gives no DNS at all, even though it names a server.
  EXPECT_FALSE(Must(Parse(kOneNode + "dns: {enable: false, nameserver: [192.0.2.1]}")).Profile.DNS);
}

TEST(Subscription, MayBeBase64OrBeginWithAByteOrderMark) {
  const Profile plain = Must(Parse(kOneNode)).Profile;
  const std::string marked = "\xEF\xBB\xBF" + kOneNode;
  // The encoded form has a line break inside and one at the end, which decoding must ignore. Its
  // mark becomes visible only after decoding, so it has to be removed there as well.
  for (const std::string& body : {marked, Base64Encode(marked).insert(40, "\r\n") + "\n"}) {
    EXPECT_EQ(Must(Parse(body)).Profile, plain);
  }
}

TEST(Subscription, BadInputIsRefusedByName) {
  std::string bomb = "a0: &a0 {k: v}\n";
  // Each level merges the one before three times, so 39 short lines stand for 3^39 copies of the
  // first. The parser has to limit the expansion and not just the size of the text.
  for (int i = 1; i < 40; ++i) bomb += fmt::format("a{0}: &a{0} {{<<: [*a{1}, *a{1}, *a{1}]}}\n", i, i - 1);
  // The same limit reached in width: a value of 1 MiB used 100 times would grow to 100 MiB.
  const std::string wide = "a: &a " + std::string(1 << 20, 'x') + "\nrules: [" + repeated("*a,", 100) + "]\n";
  // Each body runs into a different check. The texts of 12 and 15 MiB are still within the size
  // limit, as their messages show, and are refused for the number or the length of their values.
  // The last body is over the limit by the length of kOneNode.
  const std::pair<std::string, const char*> cases[] = {
      {" \n", "订阅内容为空"},
      {"<!DOCTYPE html><title>502: Bad Gateway</title>", "订阅地址返回的是网页，不是订阅内容"},
      {Base64Encode("trojan://secret@a.test:443\n"), "订阅内容无法识别"},
      {R"({"message": "token is error"})", "订阅里没有可用的节点"},
      {kOneNode + "- {name: b, password: \"secr", "订阅内容无法识别（bad YAML at line 3）"},
      {kOneNode + bomb, "订阅内容无法识别（aliases expand too far）"},
      {kOneNode + wide, "订阅内容无法识别（aliases expand too far）"},
      {kOneNode + "a: &a [*a]", "订阅内容无法识别（an alias refers to itself）"},
      {kOneNode + "a:\n" + repeated("- ", 100'000), "订阅内容无法识别（nested too deeply）"},
      {kOneNode + "a: " + std::string(15 << 20, '['), "订阅内容无法识别（a value is too long）"},
      {kOneNode + "a:\n" + repeated("- a\n", 3 << 20),
       "订阅内容无法识别（too many values, more than 300,000）"},
      {kOneNode + std::string(kMaxSubscriptionBytes, '#'), "订阅内容过大"},
  };
  // The whole message is compared, so nothing of the body may appear in it: the cut-off password
  // is reported by its line number alone, and the decoded share link not at all.
  for (const auto& [body, message] : cases) EXPECT_EQ(ErrorOf(Parse(body)), message);
}

}  // namespace
}  // namespace fenwa::sub
