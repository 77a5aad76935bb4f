#pragma once

#include <span>
#include <string_view>

struct ssl_st;

namespace fenwa::tlshello {

// A ClientHello in the manner of one browser, as far as OpenSSL can shape it: the ciphers, groups and
// signature schemes in that browser's order, and some of its extensions. It is not byte-exact: OpenSSL fixes
// the order of the extensions and sends no GREASE.
struct Preset {
  std::string_view Code;  // As stored and shown in reports.
  std::string_view Browser;
  const char* Tls13Ciphers;
  const char* Tls12Ciphers;
  const char* Groups;
  const char* Signatures;
  bool SessionTickets;
  bool Padding;

  // Before the handshake. False when this OpenSSL lacks something that the preset names.
  bool Apply(ssl_st* connection) const;
};

// In the order of rotation.
std::span<const Preset> Presets();

// Null for an unknown code.
const Preset* FindPreset(std::string_view code);

// The preset nearest to a subscription's "client-fingerprint"; the first when none is.
const Preset& PresetFor(std::string_view fingerprint);

}  // namespace fenwa::tlshello
