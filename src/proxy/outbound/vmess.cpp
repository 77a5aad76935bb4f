#include "proxy/outbound/vmess.h"

#include <algorithm>

#include "proxy/bytes/wire.h"
#include "proxy/failures.h"
#include "proxy/outbound/node.h"

namespace fenwa::proxy {
namespace {

using vmess::Security;

constexpr size_t kMaxChunk = 16 * 1024 - Aead::kTagSize;

// The SHAKE128 output that hides the chunks' lengths. OpenSSL 3.0 gives it in one piece only, so it is made
// again at twice the length whenever it runs out, which costs a constant time for each chunk.
class LengthMask {
 public:
  explicit LengthMask(std::string seed) : seed_(std::move(seed)) {}

  uint16_t Next() {
    if (used_ == fresh_.size()) {
      const size_t before = std::exchange(made_, std::max<size_t>(128, 2 * made_));
      fresh_ = Shake128(seed_, made_).substr(before);
      used_ = 0;
    }
    used_ += 2;
    return ReadNumber(std::string_view(fresh_).substr(used_ - 2), 2);
  }

 private:
  std::string seed_;
  size_t made_ = 0;
  std::string fresh_;  // The part that was new the last time.
  size_t used_ = 0;
};

// One direction's chunks: a masked length, then the sealed payload. An empty one marks the end.
class Chunks {
 public:
  Chunks(Security security, const vmess::Keys& keys) : mask_(keys.Iv) {
    std::ranges::copy(keys.Iv.substr(0, nonce_.size()), nonce_.begin());
    if (security == Security::Aes128Gcm) cipher_.emplace(Aead::Kind::Aes128Gcm, keys.Key);
    if (security == Security::ChaCha20Poly1305) {
      const std::string half = Digest(Hash::Md5, keys.Key);
      cipher_.emplace(Aead::Kind::ChaCha20Poly1305, half + Digest(Hash::Md5, half));
    }
  }

  void Seal(std::string_view payload, Buffer& wire) {
    wire.Append(Number((payload.size() + (cipher_ ? Aead::kTagSize : 0)) ^ mask_.Next(), 2));
    cipher_ ? cipher_->Seal(nextNonce(), payload, wire) : wire.Append(payload);
  }

  size_t Unmask(std::string_view length) { return ReadNumber(length, 2) ^ mask_.Next(); }

  bool Open(std::string_view sealed, Buffer& payload) {
    if (cipher_) return cipher_->Open(nextNonce(), sealed, payload);
    payload.Append(sealed);
    return true;
  }

 private:
  const Aead::Nonce& nextNonce() {
    std::ranges::copy(Number(count_++, 2), nonce_.begin());
    return nonce_;
  }

  LengthMask mask_;
  std::optional<Aead> cipher_;
  Aead::Nonce nonce_;
  uint16_t count_ = 0;
};

class VmessCodec final : public Codec {
 public:
  VmessCodec(std::string_view id, Security security, Network network, const Address& destination)
      : sending_(security, session_.RequestKeys()), receiving_(security, session_.ResponseKeys()) {
    session_.SealRequest(id, security, network, destination, request_);
  }

  void Encode(std::string_view payload, Buffer& wire) override {
    wire.Append(std::exchange(request_, {}).View());
    for (size_t at = 0; at < payload.size(); at += kMaxChunk)
      sending_.Seal(payload.substr(at, kMaxChunk), wire);
  }

  bool EncodeEnd(Buffer& wire) override {
    sending_.Seal({}, wire);
    return false;
  }

  Result<size_t> Decode(std::string_view wire, Buffer& payload) override {
    if (!answered_) {
      const auto size = session_.OpenResponse(wire);
      answered_ = size.value_or(0) > 0;
      return size;
    }
    if (wire.size() < 2) return 0;
    if (!length_) length_ = receiving_.Unmask(wire);
    if (wire.size() < 2 + *length_) return 0;
    const size_t before = payload.Size();
    if (!receiving_.Open(wire.substr(2, *length_), payload)) return Fail(std::string(failure::kForged));
    ended_ = payload.Size() == before;
    return 2 + *std::exchange(length_, std::nullopt);
  }

  bool Ended() const override { return ended_; }

 private:
  vmess::Session session_;
  Buffer request_;  // Until it is sent.
  Chunks sending_;
  Chunks receiving_;
  bool answered_ = false;
  std::optional<size_t> length_;  // Of the chunk that has begun to arrive.
  bool ended_ = false;
};

class Vmess final : public Node {
 public:
  Vmess(const OutboundOptions& options, Runtime& runtime, std::string id, Security security)
      : Node(options, runtime), id_(std::move(id)), security_(security) {}

  Task<Result<StreamPtr>> Dial(Address destination) override {
    return connect(NewVmessCodec(id_, security_, Network::Tcp, destination));
  }
  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    return connectFramed(NewVmessCodec(id_, security_, Network::Udp, destination), kMaxChunk);
  }

 private:
  std::string id_;
  Security security_;
};

std::optional<Security> securityOf(std::string_view method) {
  if (method.empty() || method == "auto" || method == "aes-128-gcm") return Security::Aes128Gcm;
  if (method == "chacha20-poly1305") return Security::ChaCha20Poly1305;
  if (method == "none") return Security::None;
  return std::nullopt;
}

}  // namespace

CodecPtr NewVmessCodec(std::string_view id, Security security, Network network, const Address& destination) {
  return std::make_unique<VmessCodec>(id, security, network, destination);
}

MadeOutbound NewVmess(const OutboundOptions& options, Runtime& runtime) {
  auto id = ParseUuid(options.Uuid);
  const auto security = securityOf(options.Method);
  if (!id) return Fail("bad user id");
  if (!security) return Fail("unknown method " + options.Method);
  return Node::Make<Vmess>(options, runtime, std::move(*id), *security);
}

}  // namespace fenwa::proxy
