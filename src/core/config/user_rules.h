#pragma once

#include <string>
#include <vector>

namespace fenwa::config {

struct CustomRule {
  std::string ID;
  std::string Type;  // "DOMAIN", "DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "IP-CIDR", "SRC-IP" or "TEMPLATE".
  std::string Value;
  std::string Target;  // "direct", "proxy", "block", "node:<tag>", "exit:<chain id>" or "region:<code>".

  bool operator==(const CustomRule&) const = default;
  void Describe(auto& field) {
    field("id", ID);
    field("type", Type);
    field("value", Value);
    field("target", Target);
  }
};

// A proxy of the user's own, as the user typed it.
struct ExitProxy {
  std::string Name;
  std::string Type;  // "socks5" or "http".
  std::string Host;
  std::string Port;
  bool Auth = false;
  std::string Username;
  std::string Password;
  bool TLS = false;
  std::string SNI;

  bool operator==(const ExitProxy&) const = default;
  void Describe(auto& field) {
    field("name", Name);
    field("type", Type);
    field("host", Host);
    field("port", Port);
    field("auth", Auth);
    field("username", Username);
    field("password", Password);
    field("tls", TLS);
    field("sni", SNI);
  }
};

// What goes through one of the entry nodes goes on through the exit.
struct ChainRule {
  std::string ID;
  std::vector<std::string> Entries;
  ExitProxy Exit;
  bool Enabled = false;

  bool operator==(const ChainRule&) const = default;
  void Describe(auto& field) {
    field("id", ID);
    field("entries", Entries);
    field("exit", Exit);
    field("enabled", Enabled);
  }
};

}  // namespace fenwa::config
