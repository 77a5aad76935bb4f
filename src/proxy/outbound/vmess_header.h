#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "proxy/address.h"
#include "proxy/bytes/buffer.h"
#include "proxy/bytes/cipher.h"

// The request and response headers of VMess in its AEAD form.
namespace fenwa::proxy::vmess {

// The cipher of the chunks that follow the headers, by its number on the wire.
enum class Security : uint8_t { Aes128Gcm = 3, ChaCha20Poly1305 = 4, None = 5 };

// The secrets of one direction.
struct Keys {
  std::string Key;
  std::string Iv;
};

// One connection's headers, under fresh random keys.
class Session {
 public:
  Session();

  const Keys& RequestKeys() const { return request_; }
  const Keys& ResponseKeys() const { return response_; }

  // `id` is the 16 bytes of the user's id. The header holds the time, which the server checks.
  void SealRequest(std::string_view id, Security security, Network network, const Address& destination,
                   Buffer& wire) const;
  // The size of the response header at the front of `wire`, or 0 while it has not arrived whole.
  Result<size_t> OpenResponse(std::string_view wire) const;

 private:
  Keys request_;
  Keys response_;
  char check_;  // The server proves that it read the request by repeating this.
};

}  // namespace fenwa::proxy::vmess
