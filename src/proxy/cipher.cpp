#include "proxy/cipher.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>

#include <openssl/evp.h>

namespace fenwa::proxy {
namespace {

void must(int result) {
  if (result != 1) std::abort();
}

const uint8_t* in(std::string_view bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }
uint8_t* out(char* bytes) { return reinterpret_cast<uint8_t*>(bytes); }

// Looking an algorithm up costs more than using it on a short input, so each is looked up once.
const EVP_MD* algorithm(Hash hash) {
  const auto fetch = [](const char* name) { return EVP_MD_fetch(nullptr, name, nullptr); };
  static const std::array all = {fetch("MD5"), fetch("SHA1"), fetch("SHA224"), fetch("SHA256")};
  return all[std::to_underlying(hash)];
}

const EVP_CIPHER* algorithm(Aead::Kind kind) {
  const auto fetch = [](const char* name) { return EVP_CIPHER_fetch(nullptr, name, nullptr); };
  static const std::array all = {fetch("AES-128-GCM"), fetch("AES-256-GCM"), fetch("ChaCha20-Poly1305")};
  return all[std::to_underlying(kind)];
}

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

namespace {

constexpr size_t kSha1Size = 20;

// RFC 2104, on one context and a digest that is looked up once. The library's own key derivation names its
// digest each time, which costs more than deriving.
std::string hmacSha1(EVP_MD_CTX* context, std::string_view key, std::string_view message) {
  constexpr size_t kBlock = 64;
  std::string hashedKey;
  if (key.size() > kBlock) key = hashedKey = Digest(Hash::Sha1, key);
  std::array<uint8_t, kBlock> inner;
  std::array<uint8_t, kBlock> outer;
  inner.fill(0x36);
  outer.fill(0x5c);
  for (size_t i = 0; i < key.size(); ++i) {
    inner[i] ^= key[i];
    outer[i] ^= key[i];
  }
  const auto digest = [&](std::span<const uint8_t> pad, std::string_view rest, char* into) {
    must(EVP_DigestInit_ex2(context, algorithm(Hash::Sha1), nullptr));
    must(EVP_DigestUpdate(context, pad.data(), pad.size()));
    must(EVP_DigestUpdate(context, rest.data(), rest.size()));
    must(EVP_DigestFinal_ex(context, out(into), nullptr));
  };
  std::string innerHash(kSha1Size, '\0');
  std::string mac(kSha1Size, '\0');
  digest(inner, message, innerHash.data());
  digest(outer, innerHash, mac.data());
  return mac;
}

}  // namespace

// RFC 5869.
std::string HkdfSha1(std::string_view key, std::string_view salt, std::string_view info, size_t size) {
  constexpr size_t kMaxBlocks = 255;
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  must(context != nullptr && size <= kMaxBlocks * kSha1Size);
  const std::string secret = hmacSha1(context.get(), salt, key);
  std::string derived;
  std::string block;
  for (int counter = 1; derived.size() < size; ++counter) {
    block = hmacSha1(context.get(), secret, block + std::string(info) + static_cast<char>(counter));
    derived += block;
  }
  derived.resize(size);
  return derived;
}

std::string Aes128Block(std::string_view key, std::string_view block) {
  const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(),
                                                                           EVP_CIPHER_CTX_free);
  std::string encrypted(block.size(), '\0');
  int size = 0;
  must(EVP_EncryptInit_ex2(context.get(), EVP_aes_128_ecb(), in(key), nullptr, nullptr));
  must(EVP_EncryptUpdate(context.get(), out(encrypted.data()), &size, in(block), block.size()));
  return encrypted;
}

Aead::Aead(Kind kind, std::string_view key) : context_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
  must(context_ && key.size() >= KeySize(kind));
  must(EVP_EncryptInit_ex2(context_.get(), algorithm(kind), in(key), nullptr, nullptr));
}

void Aead::Seal(const Nonce& nonce, std::string_view plain, Buffer& sealed, std::string_view additional) {
  EVP_CIPHER_CTX* context = context_.get();
  uint8_t* room = out(sealed.Extend(plain.size() + kTagSize));
  int size = 0;
  must(EVP_EncryptInit_ex2(context, nullptr, nullptr, nonce.data(), nullptr));
  if (!additional.empty())
    must(EVP_EncryptUpdate(context, nullptr, &size, in(additional), additional.size()));
  if (!plain.empty()) must(EVP_EncryptUpdate(context, room, &size, in(plain), plain.size()));
  must(EVP_EncryptFinal_ex(context, room + plain.size(), &size));
  must(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, kTagSize, room + plain.size()));
}

bool Aead::Open(const Nonce& nonce, std::string_view sealed, Buffer& plain) {
  if (sealed.size() < kTagSize) return false;
  EVP_CIPHER_CTX* context = context_.get();
  const size_t length = sealed.size() - kTagSize;
  uint8_t* room = out(plain.Reserve(length).data());
  int size = 0;
  must(EVP_DecryptInit_ex2(context, nullptr, nullptr, nonce.data(), nullptr));
  if (length > 0) must(EVP_DecryptUpdate(context, room, &size, in(sealed), length));
  must(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, kTagSize,
                           const_cast<char*>(sealed.data() + length)));
  if (EVP_DecryptFinal_ex(context, room + length, &size) != 1) return false;
  plain.Commit(length);
  return true;
}

}  // namespace fenwa::proxy
