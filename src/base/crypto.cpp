/*
 * Wraps OpenSSL for random numbers, digests and AES-256-GCM. Seal and Open share one routine and
 * differ in how they treat the tag, which stands at the end of the ciphertext. Failing to draw
 * random bytes or to set up a digest aborts the process, while a cipher failure comes back as an
 * error.
 */
#include "base/crypto.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/encoding.h"

namespace fenwa::crypto {
namespace {

const unsigned char* in(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}
unsigned char* out(std::string& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

// Encrypts and writes `tag`, or decrypts and checks it.
Result<std::string> gcm(bool encrypt, std::string_view key, std::string_view nonce, std::string_view input,
                        std::string_view additional, std::string& tag) {
  // OpenSSL gets bare pointers and reads as many bytes as the cipher needs, so a shorter key or
  // nonce would be read past its end.
  if (key.size() != kKeySize || nonce.size() != kNonceSize) return Fail("cipher: bad key or nonce size");
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> owner(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
  EVP_CIPHER_CTX* cipher = owner.get();
  std::string output(input.size(), '\0');
  int size = 0;
  // The order matters. The additional data goes in before the text, with no output buffer. When
  // decrypting, the expected tag must be set before the final step, which compares it; when
  // encrypting, the tag exists only after that step.
  const bool ok =
      cipher && EVP_CipherInit_ex(cipher, EVP_aes_256_gcm(), nullptr, in(key), in(nonce), encrypt) == 1 &&
      EVP_CipherUpdate(cipher, nullptr, &size, in(additional), static_cast<int>(additional.size())) == 1 &&
      EVP_CipherUpdate(cipher, out(output), &size, in(input), static_cast<int>(input.size())) == 1 &&
      (encrypt || EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_AEAD_SET_TAG, kTagSize, tag.data()) == 1) &&
      EVP_CipherFinal_ex(cipher, out(output) + output.size(), &size) == 1 &&
      (!encrypt || EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_AEAD_GET_TAG, kTagSize, tag.data()) == 1);
  // On failure the output is dropped, so plaintext that did not match its tag never reaches the
  // caller.
  if (!ok) return Fail(encrypt ? "cipher: encryption failed" : "cipher: message authentication failed");
  return output;
}

}  // namespace

// The library charges as much for a few bytes as for a kibibyte, so each thread keeps a store of its output
// for short requests. Each byte is handed out once and then wiped. The process starts others only to run a
// program, so no copy of a store outlives the call that starts it.
std::string RandomBytes(size_t count) {
  constexpr size_t kStore = 1024;
  constexpr size_t kShort = 64;
  thread_local std::array<unsigned char, kStore> store;
  // A full count marks the store as used up, so a thread's first short request fills it.
  thread_local size_t used = kStore;
  std::string bytes(count, '\0');
  if (count > kShort) {
    if (RAND_bytes(out(bytes), static_cast<int>(count)) != 1) std::abort();
    return bytes;
  }
  // A remainder that is too small is overwritten, not joined to new bytes: with 1000 used, a
  // request for 32 refills the store and gives up the last 24.
  if (kStore - used < count) {
    if (RAND_bytes(store.data(), kStore) != 1) std::abort();
    used = 0;
  }
  std::memcpy(bytes.data(), store.data() + used, count);
  OPENSSL_cleanse(store.data() + used, count);
  used += count;
  return bytes;
}

// Needs low <= high, or the count below would wrap.
uint64_t RandomBetween(uint64_t low, uint64_t high) {
  const auto draw = [] {
    uint64_t value = 0;
    std::memcpy(&value, RandomBytes(sizeof value).data(), sizeof value);
    return value;
  };
  // For the full range the count would wrap to 0, and the remainder would divide by it.
  if (low == 0 && high == UINT64_MAX) return draw();
  const uint64_t count = high - low + 1;
  // The draws below the largest multiple of `count` that fits: the others would make the smallest results
  // likelier.
  const uint64_t fair = UINT64_MAX - UINT64_MAX % count;
  // For a count of 10, UINT64_MAX % 10 is 5, so the top six values are drawn again and each
  // remainder is equally frequent among the rest. A draw passes with a chance of at least one
  // half.
  for (;;) {
    if (const uint64_t value = draw(); value < fair) return low + value % count;
  }
}

std::string Sha256(std::string_view bytes) {
  Sha256Stream stream;
  stream.Update(bytes);
  return stream.Finish();
}

std::string Sha256Hex(std::string_view bytes) { return HexEncode(Sha256(bytes)); }

std::string Sha1(std::string_view bytes) {
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &size,
                 EVP_sha1(), nullptr) != 1)
    std::abort();
  digest.resize(size);
  return digest;
}

Sha256Stream::Sha256Stream() : state_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  if (!state_ || EVP_DigestInit_ex(state_.get(), EVP_sha256(), nullptr) != 1) std::abort();
}

void Sha256Stream::Update(std::string_view bytes) {
  EVP_DigestUpdate(state_.get(), bytes.data(), bytes.size());
}

// Finishes the digest for good: the stream takes no more bytes and no second Finish.
std::string Sha256Stream::Finish() {
  std::string digest(32, '\0');
  EVP_DigestFinal_ex(state_.get(), out(digest), nullptr);
  return digest;
}

Result<std::string> Seal(std::string_view key, std::string_view nonce, std::string_view plain,
                         std::string_view additional) {
  std::string tag(kTagSize, '\0');
  auto sealed = gcm(true, key, nonce, plain, additional, tag);
  // Five bytes of plaintext become 21. The nonce is not included, so the caller must keep it for
  // Open, and must not use it twice with one key.
  if (sealed) *sealed += tag;
  return sealed;
}

Result<std::string> Open(std::string_view key, std::string_view nonce, std::string_view sealed,
                         std::string_view additional) {
  // Exactly 16 bytes are allowed: that is a tag alone, for an empty plaintext.
  if (sealed.size() < kTagSize) return Fail("cipher: message authentication failed");
  std::string tag(sealed.substr(sealed.size() - kTagSize));
  sealed.remove_suffix(kTagSize);
  return gcm(false, key, nonce, sealed, additional, tag);
}

}  // namespace fenwa::crypto
