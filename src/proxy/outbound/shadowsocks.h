#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proxy/address.h"
#include "proxy/bytes/cipher.h"
#include "proxy/transport/codec.h"

namespace fenwa::proxy {

// The AEAD ciphers of Shadowsocks under one password.
class ShadowsocksKey {
 public:
  // None for a method that is not one of the three.
  static std::optional<ShadowsocksKey> From(std::string_view method, std::string_view password);

  size_t SaltSize() const { return key_.size(); }
  // The cipher of the stream or datagram that begins with this salt.
  Aead Session(std::string_view salt) const;

  Buffer SealDatagram(const Address& destination, std::string_view payload) const;
  // The payload; none when the datagram does not authenticate or parse.
  std::optional<Buffer> OpenDatagram(std::string_view datagram) const;

 private:
  ShadowsocksKey(Aead::Kind kind, std::string_view password);

  Aead::Kind kind_;
  std::string key_;
};

// The key must outlive the codec.
CodecPtr NewShadowsocksCodec(const ShadowsocksKey& key, const Address& destination);

}  // namespace fenwa::proxy
