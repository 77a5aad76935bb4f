#include "core/tlshello/preset.h"

#include <algorithm>

#include <openssl/ssl.h>

#include "base/text.h"

namespace fenwa::tlshello {
namespace {

constexpr Preset kPresets[] = {
    {.Code = "C",
     .Browser = "chrome",
     .Tls13Ciphers = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256",
     .Tls12Ciphers =
         "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
         "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
         "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA:AES128-GCM-SHA256:AES256-GCM-SHA384:"
         "AES128-SHA:AES256-SHA",
     .Groups = "X25519:P-256:P-384",
     .Signatures = "ecdsa_secp256r1_sha256:rsa_pss_rsae_sha256:rsa_pkcs1_sha256:ecdsa_secp384r1_sha384:"
                   "rsa_pss_rsae_sha384:rsa_pkcs1_sha384:rsa_pss_rsae_sha512:rsa_pkcs1_sha512",
     .SessionTickets = true,
     .Padding = true},
    {.Code = "F",
     .Browser = "firefox",
     .Tls13Ciphers = "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384",
     .Tls12Ciphers =
         "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
         "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
         "ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA:"
         "AES128-GCM-SHA256:AES256-GCM-SHA384:AES128-SHA:AES256-SHA",
     .Groups = "X25519:P-256:P-384:P-521:ffdhe2048:ffdhe3072",
     .Signatures =
         "ecdsa_secp256r1_sha256:ecdsa_secp384r1_sha384:ecdsa_secp521r1_sha512:rsa_pss_rsae_sha256:"
         "rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:rsa_pkcs1_sha256:rsa_pkcs1_sha384:rsa_pkcs1_sha512",
     .SessionTickets = true,
     .Padding = false},
    {.Code = "S",
     .Browser = "safari",
     .Tls13Ciphers = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256",
     .Tls12Ciphers =
         "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
         "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305:"
         "ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES256-SHA:ECDHE-RSA-AES128-SHA:"
         "AES256-GCM-SHA384:AES128-GCM-SHA256:AES256-SHA:AES128-SHA",
     .Groups = "X25519:P-256:P-384:P-521",
     .Signatures = "ecdsa_secp256r1_sha256:rsa_pss_rsae_sha256:rsa_pkcs1_sha256:ecdsa_secp384r1_sha384:"
                   "rsa_pss_rsae_sha384:rsa_pkcs1_sha384:rsa_pss_rsae_sha512:rsa_pkcs1_sha512",
     .SessionTickets = false,
     .Padding = true},
};

}  // namespace

bool Preset::Apply(ssl_st* connection) const {
  SSL_set_options(connection, SSL_OP_NO_ENCRYPT_THEN_MAC | (SessionTickets ? 0 : SSL_OP_NO_TICKET) |
                                  (Padding ? SSL_OP_TLSEXT_PADDING : 0));
  return SSL_set_ciphersuites(connection, Tls13Ciphers) && SSL_set_cipher_list(connection, Tls12Ciphers) &&
         SSL_set1_groups_list(connection, Groups) && SSL_set1_sigalgs_list(connection, Signatures) &&
         SSL_set_tlsext_status_type(connection, TLSEXT_STATUSTYPE_ocsp);
}

std::span<const Preset> Presets() { return kPresets; }

const Preset* FindPreset(std::string_view code) {
  const auto* found = std::ranges::find(kPresets, code, &Preset::Code);
  return found == std::end(kPresets) ? nullptr : found;
}

const Preset& PresetFor(std::string_view fingerprint) {
  const std::string browser = EqualFold(fingerprint, "ios") ? "safari" : Lower(fingerprint);
  const auto* found = std::ranges::find(kPresets, browser, &Preset::Browser);
  return found == std::end(kPresets) ? kPresets[0] : *found;
}

}  // namespace fenwa::tlshello
