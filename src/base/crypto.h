#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

struct evp_md_ctx_st;

// Digests, keys and ciphertexts are raw bytes in a std::string.
namespace fenwa::crypto {

inline constexpr size_t kKeySize = 32;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// From the system's secure source. Ends the process when there is none: nothing would be safe without it.
std::string RandomBytes(size_t count);
// A number of [low, high], each as likely as the others: draws that would favour some are drawn again.
uint64_t RandomBetween(uint64_t low, uint64_t high);

std::string Sha256(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);
// Only for identifiers that a public scheme derives with it, never for anything secret.
std::string Sha1(std::string_view bytes);

// SHA-256 of bytes that arrive in pieces.
class Sha256Stream {
 public:
  Sha256Stream();
  void Update(std::string_view bytes);
  std::string Finish();

 private:
  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> state_;
};

// AES-256-GCM; the tag follows the ciphertext.
Result<std::string> Seal(std::string_view key, std::string_view nonce, std::string_view plain,
                         std::string_view additional = {});
Result<std::string> Open(std::string_view key, std::string_view nonce, std::string_view sealed,
                         std::string_view additional = {});

}  // namespace fenwa::crypto
