/*
 * Encrypts streams and datagrams with an AEAD cipher whose key comes from the password and a
 * random salt. A stream starts with the sender's salt and goes on in chunks, each a sealed length
 * and then a sealed payload, and the first chunk sent opens with the destination. Each direction
 * has its own cipher and nonce count, so chunks must be sealed and opened strictly in order. A
 * datagram stands alone, with its own salt, and its address ahead of the payload. Codecs and
 * packet connections refer to the outbound's key and must not outlive it.
 */
#include "proxy/outbound/shadowsocks.h"

#include "base/crypto.h"
#include "proxy/bytes/wire.h"
#include "proxy/failures.h"
#include "proxy/outbound/node.h"

namespace fenwa::proxy {
namespace {

// The longest payload of one chunk, 16383 bytes; a longer length from the server is refused.
constexpr size_t kMaxChunk = 0x3fff;
constexpr size_t kSealedLengthSize = 2 + Aead::kTagSize;

// One direction of a stream. Its nonce counts up from zero, low byte first.
struct Direction {
  // Hands out the current nonce and then adds one, carrying into the next byte only when a byte
  // wraps to zero: after 255 in the first byte come 0 in the first and 1 in the second. No nonce
  // may serve twice under one key.
  Aead::Nonce NextNonce() {
    const Aead::Nonce used = nonce;
    for (uint8_t& byte : nonce) {
      if (++byte != 0) break;
    }
    return used;
  }

  Aead cipher;
  Aead::Nonce nonce{};
};

class ShadowsocksCodec final : public Codec {
 public:
  // The sending cipher is derived from the salt, so salt_ has to stay declared before sending_.
  ShadowsocksCodec(const ShadowsocksKey& key, const Address& destination)
      : key_(key),
        salt_(crypto::RandomBytes(key.SaltSize())),
        request_(SocksAddress(destination)),
        sending_{key.Session(salt_)} {}

  void Encode(std::string_view payload, Buffer& wire) override {
    if (!request_.empty()) {
      // In one chunk with the first bytes, so that the first packet's size does not give the address away.
      Buffer first(std::exchange(request_, {}));
      // The address counts towards the chunk's limit: an IPv4 one takes 7 bytes, which leaves
      // 16376 for the payload. Of a first write of 20000 bytes, the other 3624 go into a second
      // chunk below.
      const std::string_view start = payload.substr(0, kMaxChunk - first.Size());
      first.Append(start);
      payload.remove_prefix(start.size());
      // The salt goes out once, in the clear and ahead of the first chunk, since the server needs
      // it to derive the key.
      wire.Append(salt_);
      appendChunk(first.View(), wire);
    }
    for (size_t at = 0; at < payload.size(); at += kMaxChunk)
      appendChunk(payload.substr(at, kMaxChunk), wire);
  }

  // A chunk at a time: its length, and its payload with it when that has arrived too.
  Result<size_t> Decode(std::string_view wire, Buffer& payload) override {
    // Nothing can be opened before the server's salt is here, so the first call that consumes
    // bytes takes only that.
    if (!receiving_) return decodeSalt(wire);
    size_t used = 0;
    if (!length_) {
      if (wire.size() < kSealedLengthSize) return 0;
      length_ = decodeLength(wire.substr(0, kSealedLengthSize));
      if (!length_) return forged();
      used = kSealedLengthSize;
    }
    const size_t size = *length_ + Aead::kTagSize;
    // The length is reported as consumed even if its payload is still to come. It stays in
    // length_, so the next call does not open it again with a nonce that has moved on.
    if (wire.size() - used < size) return used;
    if (!receiving_->cipher.Open(receiving_->NextNonce(), wire.substr(used, size), payload)) return forged();
    length_.reset();
    return used + size;
  }

  // A stream that ends between a length and its payload has been cut short.
  bool MidFrame() const override { return length_.has_value(); }

 private:
  static std::unexpected<Error> forged() { return Fail(std::string(failure::kForged)); }

  void appendChunk(std::string_view chunk, Buffer& wire) {
    // Each chunk uses two nonces, the length's first, and Decode opens them in that order.
    sending_.cipher.Seal(sending_.NextNonce(), Number(chunk.size(), 2), wire);
    sending_.cipher.Seal(sending_.NextNonce(), chunk, wire);
  }

  Result<size_t> decodeSalt(std::string_view wire) {
    if (wire.size() < salt_.size()) return 0;
    // Our own bytes, sent back to us, would authenticate.
    if (wire.starts_with(salt_)) return forged();
    receiving_.emplace(key_.Session(wire.substr(0, salt_.size())));
    return salt_.size();
  }

  std::optional<size_t> decodeLength(std::string_view sealed) {
    std::array<char, 2> length;
    if (!receiving_->cipher.Open(receiving_->NextNonce(), sealed, length.data())) return std::nullopt;
    const size_t size = ReadNumber({length.data(), length.size()}, length.size());
    if (size > kMaxChunk) return std::nullopt;
    return size;
  }

  const ShadowsocksKey& key_;
  std::string salt_;
  std::string request_;  // Until it is sent.
  Direction sending_;
  std::optional<Direction> receiving_;
  std::optional<size_t> length_;  // Of the chunk that comes next.
};

class ShadowsocksPackets final : public PacketConn {
 public:
  ShadowsocksPackets(PacketConnPtr server, const ShadowsocksKey& key, Address destination)
      : server_(std::move(server)), key_(key), destination_(std::move(destination)) {}

  // Anyone can send a datagram, so a forged one is dropped and the flow goes on.
  Task<Result<Buffer>> Receive() override {
    // Loops until a datagram opens; only a failure of the underlying connection ends the wait with
    // an error.
    for (;;) {
      const auto datagram = co_await server_->Receive();
      if (!datagram) co_return Fail(datagram.error());
      if (auto payload = key_.OpenDatagram(datagram->View())) co_return std::move(*payload);
    }
  }

  Task<Result<>> Send(std::string_view datagram) override {
    const Buffer sealed = key_.SealDatagram(destination_, datagram);
    co_return co_await server_->Send(sealed.View());
  }

 private:
  PacketConnPtr server_;
  const ShadowsocksKey& key_;
  Address destination_;
};

class Shadowsocks final : public Node {
 public:
  Shadowsocks(const OutboundOptions& options, Runtime& runtime, ShadowsocksKey key)
      : Node(options, runtime), key_(std::move(key)) {}

  Task<Result<StreamPtr>> Dial(Address destination) override {
    return connect(NewShadowsocksCodec(key_, destination));
  }

  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    // Datagrams go to the server's own address, and the destination travels sealed inside each
    // one.
    auto packets = co_await connectUdp(server());
    if (!packets) co_return packets;
    co_return std::make_unique<ShadowsocksPackets>(std::move(*packets), key_, std::move(destination));
  }

 private:
  ShadowsocksKey key_;
};

}  // namespace

ShadowsocksKey::ShadowsocksKey(Aead::Kind kind, std::string_view password) : kind_(kind) {
  // Each block is the MD5 of the block before it and the password, starting from an empty block. A
  // digest has 16 bytes, so a 16-byte key takes one round and a 32-byte key two. The salt's size
  // follows the length reached here.
  for (std::string block; key_.size() < Aead::KeySize(kind); key_ += block) {
    block = Digest(Hash::Md5, block + std::string(password));
  }
}

std::optional<ShadowsocksKey> ShadowsocksKey::From(std::string_view method, std::string_view password) {
  if (method == "aes-128-gcm") return ShadowsocksKey(Aead::Kind::Aes128Gcm, password);
  if (method == "aes-256-gcm") return ShadowsocksKey(Aead::Kind::Aes256Gcm, password);
  if (method == "chacha20-ietf-poly1305") return ShadowsocksKey(Aead::Kind::ChaCha20Poly1305, password);
  return std::nullopt;
}

Aead ShadowsocksKey::Session(std::string_view salt) const {
  // The same password and salt give the same key on both ends, so only the salt has to be sent.
  return {kind_, HkdfSha1(key_, salt, "ss-subkey", key_.size())};
}

Buffer ShadowsocksKey::SealDatagram(const Address& destination, std::string_view payload) const {
  const std::string salt = crypto::RandomBytes(SaltSize());
  Buffer plain(SocksAddress(destination));
  plain.Append(payload);
  Buffer datagram(salt);
  // The nonce can be all zeros because the fresh salt gives each datagram its own key, which seals
  // nothing else.
  Session(salt).Seal({}, plain.View(), datagram);
  return datagram;
}

std::optional<Buffer> ShadowsocksKey::OpenDatagram(std::string_view datagram) const {
  Buffer plain;
  if (datagram.size() < SaltSize()) return std::nullopt;
  if (!Session(datagram.substr(0, SaltSize())).Open({}, datagram.substr(SaltSize()), plain))
    return std::nullopt;
  // A malformed address and one that is cut short both come out as none here, since no more bytes
  // of a datagram will follow.
  const auto source = SocksAddressSize(plain.View()).value_or(std::nullopt);
  if (!source) return std::nullopt;
  plain.Consume(*source);
  return plain;
}

CodecPtr NewShadowsocksCodec(const ShadowsocksKey& key, const Address& destination) {
  return std::make_unique<ShadowsocksCodec>(key, destination);
}

MadeOutbound NewShadowsocks(const OutboundOptions& options, Runtime& runtime) {
  // The method is checked first, so an unknown one is reported before the server's address is
  // looked at.
  auto key = ShadowsocksKey::From(options.Method, options.Password);
  if (!key) return Fail("unknown method " + options.Method);
  return Node::Make<Shadowsocks>(options, runtime, std::move(*key));
}

}  // namespace fenwa::proxy
