#include "proxy/cipher.h"

#include <cstdlib>
#include <utility>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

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

OSSL_PARAM bytesParameter(const char* name, std::string_view bytes) {
  return OSSL_PARAM_construct_octet_string(name, const_cast<char*>(bytes.data()), bytes.size());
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

std::string HkdfSha1(std::string_view key, std::string_view salt, std::string_view info, size_t size) {
  static EVP_KDF* const hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  const std::unique_ptr<EVP_KDF_CTX, void (*)(EVP_KDF_CTX*)> context(EVP_KDF_CTX_new(hkdf), EVP_KDF_CTX_free);
  char digest[] = "SHA1";
  const std::array parameters = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                                 bytesParameter(OSSL_KDF_PARAM_KEY, key),
                                 bytesParameter(OSSL_KDF_PARAM_SALT, salt),
                                 bytesParameter(OSSL_KDF_PARAM_INFO, info), OSSL_PARAM_construct_end()};
  std::string derived(size, '\0');
  must(EVP_KDF_derive(context.get(), out(derived.data()), size, parameters.data()));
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
