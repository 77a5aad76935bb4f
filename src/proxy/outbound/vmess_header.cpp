#include "proxy/outbound/vmess_header.h"

#include <algorithm>
#include <span>
#include <vector>

#include <boost/crc.hpp>

#include "base/crypto.h"
#include "base/time.h"
#include "proxy/bytes/wire.h"
#include "proxy/failures.h"

namespace fenwa::proxy::vmess {
namespace {

constexpr std::string_view kIdSuffix = "c48619fe-8f02-49e0-b9e9-edf763e17e21";
constexpr char kVersion = 1;
constexpr char kChunksWithMaskedLengths = 0x01 | 0x04;
constexpr char kTcp = 1;
constexpr char kUdp = 2;
constexpr size_t kSecretSize = 16;

// HMAC under the last key, whose hash function is in turn the HMAC under the keys before it. No library
// offers that nesting. Every key is shorter than a block of SHA-256.
std::string nestedHmac(std::span<const std::string_view> keys, const std::string& message) {
  if (keys.empty()) return Digest(Hash::Sha256, message);
  const auto padded = [key = keys.back()](char pad) {
    std::string block(64, pad);
    for (size_t i = 0; i < key.size(); ++i) block[i] ^= key[i];
    return block;
  };
  const auto inner = keys.first(keys.size() - 1);
  return nestedHmac(inner, padded(0x5c) + nestedHmac(inner, padded(0x36) + message));
}

std::string derive(const std::string& secret, std::vector<std::string_view> path) {
  path.insert(path.begin(), "VMess AEAD KDF");
  return nestedHmac(path, secret);
}

Aead::Nonce nonceOf(std::string_view derived) {
  Aead::Nonce nonce;
  std::ranges::copy(derived.substr(0, nonce.size()), nonce.begin());
  return nonce;
}

uint32_t fnv1a(std::string_view bytes) {
  uint32_t hash = 2166136261;
  for (const unsigned char byte : bytes) hash = (hash ^ byte) * 16777619;
  return hash;
}

std::string authId(const std::string& userKey) {
  const std::string stamp = Number(UnixSeconds(std::chrono::system_clock::now()), 8) + crypto::RandomBytes(4);
  boost::crc_32_type crc;
  crc.process_bytes(stamp.data(), stamp.size());
  return Aes128Block(derive(userKey, {"AES Auth ID Encryption"}), stamp + Number(crc.checksum(), 4));
}

}  // namespace

Session::Session()
    : request_{crypto::RandomBytes(kSecretSize), crypto::RandomBytes(kSecretSize)},
      response_{Digest(Hash::Sha256, request_.Key).substr(0, kSecretSize),
                Digest(Hash::Sha256, request_.Iv).substr(0, kSecretSize)},
      check_(crypto::RandomBytes(1)[0]) {}

void Session::SealRequest(std::string_view id, Security security, Network network, const Address& destination,
                          Buffer& wire) const {
  const size_t padding = ByteAt(crypto::RandomBytes(1), 0) % 16;
  std::string header = kVersion + request_.Iv + request_.Key + check_ + kChunksWithMaskedLengths +
                       Number(padding << 4 | std::to_underlying(security), 1) + '\0' +
                       (network == Network::Udp ? kUdp : kTcp) + PortFirstAddress(destination) +
                       crypto::RandomBytes(padding);
  header += Number(fnv1a(header), 4);

  const std::string userKey = Digest(Hash::Md5, std::string(id) + std::string(kIdSuffix));
  const std::string auth = authId(userKey);
  const std::string salt = crypto::RandomBytes(8);
  const auto seal = [&](std::string_view keyName, std::string_view nonceName, std::string_view plain) {
    Aead(Aead::Kind::Aes128Gcm, derive(userKey, {keyName, auth, salt}))
        .Seal(nonceOf(derive(userKey, {nonceName, auth, salt})), plain, wire, auth);
  };
  wire.Append(auth);
  seal("VMess Header AEAD Key_Length", "VMess Header AEAD Nonce_Length", Number(header.size(), 2));
  wire.Append(salt);
  seal("VMess Header AEAD Key", "VMess Header AEAD Nonce", header);
}

Result<size_t> Session::OpenResponse(std::string_view wire) const {
  const auto open = [&](std::string_view keyName, std::string_view nonceName, std::string_view sealed,
                        Buffer& plain) {
    return Aead(Aead::Kind::Aes128Gcm, derive(response_.Key, {keyName}))
        .Open(nonceOf(derive(response_.Iv, {nonceName})), sealed, plain);
  };
  constexpr size_t kLengthSize = 2 + Aead::kTagSize;
  if (wire.size() < kLengthSize) return 0;
  Buffer length;
  if (!open("AEAD Resp Header Len Key", "AEAD Resp Header Len IV", wire.substr(0, kLengthSize), length)) {
    return Fail(std::string(failure::kForged));
  }
  const size_t size = ReadNumber(length.View(), 2) + Aead::kTagSize;
  if (wire.size() < kLengthSize + size) return 0;
  Buffer header;
  if (!open("AEAD Resp Header Key", "AEAD Resp Header IV", wire.substr(kLengthSize, size), header) ||
      !header.View().starts_with(check_)) {
    return Fail(std::string(failure::kForged));
  }
  return kLengthSize + size;
}

}  // namespace fenwa::proxy::vmess
