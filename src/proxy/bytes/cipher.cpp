#include "proxy/bytes/cipher.h"

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "proxy/async/loop.h"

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

// An HMAC over SHA-1, ready for a key.
struct HmacSha1 {
  HmacSha1() {
    static EVP_MAC* const algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    Context.reset(EVP_MAC_CTX_new(algorithm));
    char digest[] = "SHA1";
    const std::array parameters = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                   OSSL_PARAM_construct_end()};
    must(Context != nullptr && EVP_MAC_CTX_set_params(Context.get(), parameters.data()));
  }

  std::unique_ptr<EVP_MAC_CTX, void (*)(EVP_MAC_CTX*)> Context{nullptr, EVP_MAC_CTX_free};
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

// RFC 5869, over the library's HMAC. A context of the library's own key derivation names its digest anew
// each time, which costs more than deriving a short key; an HMAC context keeps its digest across keys, so
// each loop keeps one, and a thread that is not a loop's makes one for the call.
std::string HkdfSha1(std::string_view key, std::string_view salt, std::string_view info, size_t size) {
  constexpr size_t kDigestSize = 20;
  std::optional<HmacSha1> own;
  HmacSha1* kept = Loop::Held<HmacSha1>();
  EVP_MAC_CTX* const hmac = (kept ? *kept : own.emplace()).Context.get();
  const auto mac = [hmac](std::string_view macKey, std::initializer_list<std::string_view> parts) {
    // An empty key still needs an address.
    const uint8_t none = 0;
    must(EVP_MAC_init(hmac, macKey.empty() ? &none : in(macKey), macKey.size(), nullptr));
    for (const std::string_view part : parts) must(EVP_MAC_update(hmac, in(part), part.size()));
    std::string code(kDigestSize, '\0');
    size_t written = 0;
    must(EVP_MAC_final(hmac, out(code.data()), &written, code.size()));
    return code;
  };
  // The counter is one byte.
  must(size <= 255 * kDigestSize);
  const std::string secret = mac(salt, {key});
  std::string derived;
  std::string block;
  for (uint8_t counter = 1; derived.size() < size; ++counter) {
    block = mac(secret, {block, info, std::string_view(reinterpret_cast<const char*>(&counter), 1)});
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
  const size_t length = sealed.size() - kTagSize;
  if (!Open(nonce, sealed, plain.Reserve(length).data())) return false;
  plain.Commit(length);
  return true;
}

bool Aead::Open(const Nonce& nonce, std::string_view sealed, char* plain) {
  if (sealed.size() < kTagSize) return false;
  EVP_CIPHER_CTX* context = context_.get();
  const size_t length = sealed.size() - kTagSize;
  uint8_t* room = out(plain);
  int size = 0;
  must(EVP_DecryptInit_ex2(context, nullptr, nullptr, nonce.data(), nullptr));
  if (length > 0) must(EVP_DecryptUpdate(context, room, &size, in(sealed), length));
  must(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, kTagSize,
                           const_cast<char*>(sealed.data() + length)));
  return EVP_DecryptFinal_ex(context, room + length, &size) == 1;
}

}  // namespace fenwa::proxy
