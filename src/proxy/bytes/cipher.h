#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "proxy/bytes/buffer.h"

struct evp_cipher_ctx_st;

// The primitives that the proxy protocols prescribe, all from OpenSSL. Where it fails on input that is valid
// by construction the process ends: carrying on could send traffic in the clear.
namespace fenwa::proxy {

enum class Hash { Md5, Sha1, Sha224, Sha256 };

std::string Digest(Hash hash, std::string_view bytes);
std::string Shake128(std::string_view seed, size_t size);
std::string HkdfSha1(std::string_view key, std::string_view salt, std::string_view info, size_t size);
// One block of 16 bytes.
std::string Aes128Block(std::string_view key, std::string_view block);

// An authenticated cipher under one key.
class Aead {
 public:
  enum class Kind { Aes128Gcm, Aes256Gcm, ChaCha20Poly1305 };
  using Nonce = std::array<uint8_t, 12>;
  static constexpr size_t kTagSize = 16;

  static size_t KeySize(Kind kind) { return kind == Kind::Aes128Gcm ? 16 : 32; }
  // Takes the first `KeySize` bytes of the key.
  Aead(Kind kind, std::string_view key);

  // Appends the ciphertext and its tag.
  void Seal(const Nonce& nonce, std::string_view plain, Buffer& sealed, std::string_view additional = {});
  // Appends the plain text; false, with nothing appended, when it does not authenticate.
  [[nodiscard]] bool Open(const Nonce& nonce, std::string_view sealed, Buffer& plain);
  // Writes the plain text, the sealed text less its tag, to `plain`; false when it does not authenticate, and
  // then what was written there means nothing.
  [[nodiscard]] bool Open(const Nonce& nonce, std::string_view sealed, char* plain);

 private:
  std::unique_ptr<evp_cipher_ctx_st, void (*)(evp_cipher_ctx_st*)> context_;
};

}  // namespace fenwa::proxy
