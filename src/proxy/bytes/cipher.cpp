/*
 * Hashes, derives keys and seals or opens messages through OpenSSL's EVP interface. `must` guards
 * the library calls and ends the process on failure; the exception is the last step of opening,
 * whose failure means the text does not authenticate and is returned to the caller. `HkdfSha1`
 * builds on `HmacSha1`, whose context a loop keeps between calls. An `Aead` sets its key once and
 * then takes a nonce for each message, sealing and opening on the same context.
 */
#include "proxy/bytes/cipher.h"

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "proxy/async/loop.h"

namespace fenwa::proxy {
namespace {

void must(int result) {
  // OpenSSL reports failure as 0 or as a negative number, so only 1 counts as success; a true
  // condition converts to 1 as well.
  if (result != 1) std::abort();
}

const uint8_t* in(std::string_view bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }
uint8_t* out(char* bytes) { return reinterpret_cast<uint8_t*>(bytes); }

// Looking an algorithm up costs more than using it on a short input, so each is looked up once.
const EVP_MD* algorithm(Hash hash) {
  const auto fetch = [](const char* name) { return EVP_MD_fetch(nullptr, name, nullptr); };
  // Indexed by the value of `Hash`, so the order must follow the enumerators: `Hash::Sha1` is 1
  // and picks the second entry. The static is initialised once even when several threads arrive
  // together.
  static const std::array all = {fetch("MD5"), fetch("SHA1"), fetch("SHA224"), fetch("SHA256")};
  return all[std::to_underlying(hash)];
}

const EVP_CIPHER* algorithm(Aead::Kind kind) {
  const auto fetch = [](const char* name) { return EVP_CIPHER_fetch(nullptr, name, nullptr); };
  static const std::array all = {fetch("AES-128-GCM"), fetch("AES-256-GCM"), fetch("ChaCha20-Poly1305")};
  return all[std::to_underlying(kind)];
}

// HMAC over SHA-1 (RFC 2104) from the digest's own steps, on a context that keeps its digest. The library's
// MAC sets up, copies and wipes three digest contexts for each key, which costs more than the digests of the
// short inputs of a key derivation.
class HmacSha1 {
 public:
  static constexpr size_t kSize = 20;

  HmacSha1() { must(context_ != nullptr); }

  // Digests `parts` as if they were joined, so callers need not build one string.
  std::array<uint8_t, kSize> Mac(std::string_view key, std::initializer_list<std::string_view> parts) {
    constexpr size_t kBlock = 64;
    std::array<uint8_t, kBlock> pad{};
    if (key.size() > kBlock) {
      // A key longer than a block is replaced by its 20-byte digest; either way the rest of `pad`
      // stays zero.
      digest({key}, pad.data());
    } else {
      std::ranges::copy(key, pad.begin());
    }
    for (uint8_t& byte : pad) byte ^= 0x36;
    std::array<uint8_t, kSize> inner;
    digest({asText(pad)}, parts, inner.data());
    // Turns the inner pad into the outer one without the key: a key byte 0x01 became 0x37, and
    // 0x37 ^ 0x6a is 0x5d, which is 0x01 ^ 0x5c.
    for (uint8_t& byte : pad) byte ^= 0x36 ^ 0x5c;
    std::array<uint8_t, kSize> code;
    digest({asText(pad), asText(inner)}, {}, code.data());
    OPENSSL_cleanse(pad.data(), pad.size());
    OPENSSL_cleanse(inner.data(), inner.size());
    return code;
  }

 private:
  template <size_t N>
  static std::string_view asText(const std::array<uint8_t, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), N};
  }

  void digest(std::initializer_list<std::string_view> first, uint8_t* into) { digest(first, {}, into); }
  void digest(std::initializer_list<std::string_view> first, std::initializer_list<std::string_view> rest,
              uint8_t* into) {
    EVP_MD_CTX* context = context_.get();
    // Starts the context afresh, so one context serves digest after digest, but never two at once.
    must(EVP_DigestInit_ex2(context, algorithm(Hash::Sha1), nullptr));
    for (const auto parts : {first, rest}) {
      for (const std::string_view part : parts) must(EVP_DigestUpdate(context, part.data(), part.size()));
    }
    unsigned size = 0;
    must(EVP_DigestFinal_ex(context, into, &size));
  }

  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

}  // namespace

std::string Digest(Hash hash, std::string_view bytes) {
  std::string digest(EVP_MD_get_size(algorithm(hash)), '\0');
  must(EVP_Digest(bytes.data(), bytes.size(), out(digest.data()), nullptr, algorithm(hash), nullptr));
  return digest;
}

std::string Shake128(std::string_view seed, size_t size) {
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string output(size, '\0');
  must(EVP_DigestInit_ex(context.get(), EVP_shake128(), nullptr));
  must(EVP_DigestUpdate(context.get(), seed.data(), seed.size()));
  must(EVP_DigestFinalXOF(context.get(), out(output.data()), size));
  return output;
}

// RFC 5869. Each loop keeps its HMAC's context, and a thread that is not a loop's makes one for the call.
std::string HkdfSha1(std::string_view key, std::string_view salt, std::string_view info, size_t size) {
  constexpr size_t kDigestSize = HmacSha1::kSize;
  std::optional<HmacSha1> own;
  HmacSha1* kept = Loop::Held<HmacSha1>();
  HmacSha1& hmac = kept ? *kept : own.emplace();
  // The counter is one byte.
  must(size <= 255 * kDigestSize);
  // The extract step: the salt is the HMAC key and the input key is the message.
  std::array<uint8_t, kDigestSize> secret = hmac.Mac(salt, {key});
  const std::string_view secretText(reinterpret_cast<const char*>(secret.data()), secret.size());
  std::string derived;
  std::array<uint8_t, kDigestSize> block;
  std::string_view last;
  // For 32 bytes two rounds give 40, cut to 32 below. At the limit of 5100 bytes the counter
  // reaches 255, and the loop ends before a wrapped value is used.
  for (uint8_t counter = 1; derived.size() < size; ++counter) {
    // `last` views `block` from the second round on; that works because `Mac` has read it all
    // before its result is assigned.
    block = hmac.Mac(secretText, {last, info, std::string_view(reinterpret_cast<const char*>(&counter), 1)});
    last = {reinterpret_cast<const char*>(block.data()), block.size()};
    derived.append(last);
  }
  OPENSSL_cleanse(secret.data(), secret.size());
  OPENSSL_cleanse(block.data(), block.size());
  derived.resize(size);
  return derived;
}

std::string Aes128Block(std::string_view key, std::string_view block) {
  const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(),
                                                                           EVP_CIPHER_CTX_free);
  std::string encrypted(block.size(), '\0');
  int size = 0;
  must(EVP_EncryptInit_ex2(context.get(), EVP_aes_128_ecb(), in(key), nullptr, nullptr));
  // In ECB mode a whole block comes out of the update at once, so no final step is called, which
  // would add a block of padding.
  must(EVP_EncryptUpdate(context.get(), out(encrypted.data()), &size, in(block), block.size()));
  return encrypted;
}

Aead::Aead(Kind kind, std::string_view key) : context_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
  must(context_ && key.size() >= KeySize(kind));
  // Later calls pass neither cipher nor key, so these stay set and only the nonce changes.
  must(EVP_EncryptInit_ex2(context_.get(), algorithm(kind), in(key), nullptr, nullptr));
}

// A nonce must not repeat under one key. `plain` must not view `sealed`, whose block may be
// replaced as it grows: 100 bytes of text add 116.
void Aead::Seal(const Nonce& nonce, std::string_view plain, Buffer& sealed, std::string_view additional) {
  EVP_CIPHER_CTX* context = context_.get();
  uint8_t* room = out(sealed.Extend(plain.size() + kTagSize));
  int size = 0;
  must(EVP_EncryptInit_ex2(context, nullptr, nullptr, nonce.data(), nullptr));
  if (!additional.empty())
    must(EVP_EncryptUpdate(context, nullptr, &size, in(additional), additional.size()));
  if (!plain.empty()) must(EVP_EncryptUpdate(context, room, &size, in(plain), plain.size()));
  // Completes the tag, so it must come before the tag is read.
  must(EVP_EncryptFinal_ex(context, room + plain.size(), &size));
  must(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, kTagSize, room + plain.size()));
}

bool Aead::Open(const Nonce& nonce, std::string_view sealed, Buffer& plain) {
  if (sealed.size() < kTagSize) return false;
  const size_t length = sealed.size() - kTagSize;
  // The bytes go into reserved room and count only once committed, so a failure leaves the
  // buffer's contents as they were.
  if (!Open(nonce, sealed, plain.Reserve(length).data())) return false;
  plain.Commit(length);
  return true;
}

bool Aead::Open(const Nonce& nonce, std::string_view sealed, char* plain) {
  // Without this the subtraction below would wrap. Exactly 16 bytes is a valid empty message,
  // whose tag is still checked.
  if (sealed.size() < kTagSize) return false;
  EVP_CIPHER_CTX* context = context_.get();
  const size_t length = sealed.size() - kTagSize;
  uint8_t* room = out(plain);
  int size = 0;
  must(EVP_DecryptInit_ex2(context, nullptr, nullptr, nonce.data(), nullptr));
  if (length > 0) must(EVP_DecryptUpdate(context, room, &size, in(sealed), length));
  // The tag must be set before the final step compares it. The cast is needed because the call
  // takes a mutable pointer for reading and writing tags alike.
  must(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, kTagSize,
                           const_cast<char*>(sealed.data() + length)));
  return EVP_DecryptFinal_ex(context, room + length, &size) == 1;
}

}  // namespace fenwa::proxy
