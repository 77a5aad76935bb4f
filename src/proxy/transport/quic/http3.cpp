/*
 * Sends requests without a body over a QUIC connection and reads the header fields of each answer.
 * Open comes first: it starts the control stream, which the client then holds. Each Send takes a
 * bidirectional stream of its own, writes one HEADERS frame built by EncodeHttp3Headers, ends its
 * side, and hands the first frame from readFrame to DecodeHttp3Headers. An answer of the wrong
 * form becomes the forged failure, while errors of the stream are passed on.
 */
#include <nghttp3/nghttp3.h>

#include <charconv>
#include <memory>

#include "proxy/failures.h"
#include "proxy/transport/quic/quic.h"

namespace fenwa::proxy {
namespace {

constexpr uint64_t kControlStream = 0x00;
constexpr uint64_t kDataFrame = 0x00;
constexpr uint64_t kHeadersFrame = 0x01;
constexpr uint64_t kSettingsFrame = 0x04;
// More than any answer to a request without a body needs.
constexpr size_t kLargestHeaders = 64 * 1024;
constexpr size_t kLargestSkipped = 64 * 1024;

// An integer of QPACK, after the flags in the first byte's high bits.
void appendPrefixed(std::string& wire, uint8_t flags, int bits, uint64_t value) {
  const uint64_t limit = (uint64_t{1} << bits) - 1;
  // A value equal to the limit takes the long form too, because a prefix of all ones announces
  // more bytes: with 3 bits, 6 fits in the first byte, but 7 fills the prefix and needs a 0x00
  // after it.
  if (value < limit) {
    wire += static_cast<char>(flags | value);
    return;
  }
  wire += static_cast<char>(flags | limit);
  // Seven bits at a time, lowest first, the high bit marking that more follow. With 7 bits and no
  // flags, 300 leaves 173 and is written 0x7f 0xad 0x01.
  for (value -= limit; value >= 0x80; value >>= 7) wire += static_cast<char>(0x80 | (value & 0x7f));
  wire += static_cast<char>(value);
}

std::unexpected<Error> forged() { return Fail(std::string(failure::kForged)); }

struct Frame {
  uint64_t Type = 0;
  std::string Payload;
};

// The next frame of the stream; a frame of another type than HEADERS or DATA is skipped.
Task<Result<Frame>> readFrame(Stream& stream) {
  for (size_t skipped = 0;;) {
    // The header is two varints whose sizes show only as they arrive, so the demand grows by one
    // byte and never waits for more than the header has.
    size_t need = 1;
    std::optional<std::pair<uint64_t, size_t>> type, length;
    for (;;) {
      if (const auto ready = co_await stream.Require(need); !ready) co_return Fail(ready.error());
      type = ReadVarint(stream.Peek());
      if (type) length = ReadVarint(stream.Peek().substr(type->second));
      if (type && length) break;
      ++need;
    }
    const size_t header = type->second + length->second;
    const uint64_t size = length->first;
    const bool wanted = type->first == kHeadersFrame || type->first == kDataFrame;
    // Wanted frames count here too, so one call takes at most 64 KiB of payload in all: an unknown
    // frame of 40,000 bytes and then HEADERS of 30,000 fail. The check precedes the wait, so a
    // huge announced length is never buffered.
    skipped += size;
    if (size > (wanted ? kLargestHeaders : kLargestSkipped) || skipped > kLargestSkipped) co_return forged();
    if (const auto ready = co_await stream.Require(header + size); !ready) co_return Fail(ready.error());
    Frame frame{type->first, std::string(stream.Peek().substr(header, size))};
    stream.Skip(header + size);
    if (wanted) co_return frame;
  }
}

}  // namespace

// The result points into Headers and lasts no longer than the field it came from.
std::string_view Http3Response::Header(std::string_view name) const {
  for (const auto& [field, value] : Headers) {
    if (field == name) return value;
  }
  return {};
}

std::optional<std::string> EncodeHttp3Headers(const Http3Fields& fields) {
  // No dynamic table: the required insert count and the base are both 0.
  std::string block(2, '\0');
  for (const auto& [name, value] : fields) {
    // The 3-bit prefix holds lengths up to 6: `:path` gives 0x25, `:authority` gives 0x27 0x03.
    appendPrefixed(block, 0x20, 3, name.size());  // A literal name, without Huffman coding.
    block += name;
    appendPrefixed(block, 0x00, 7, value.size());
    block += value;
  }
  std::string frame;
  if (!AppendVarint(frame, kHeadersFrame) || !AppendVarint(frame, block.size())) return std::nullopt;
  return frame + block;
}

Result<Http3Fields> DecodeHttp3Headers(std::string_view block) {
  nghttp3_qpack_decoder* decoder = nullptr;
  // Capacity and blocked streams are both 0, matching the empty SETTINGS that Open sends.
  if (nghttp3_qpack_decoder_new(&decoder, 0, 0, nghttp3_mem_default()) != 0) return Fail("out of memory");
  const std::unique_ptr<nghttp3_qpack_decoder, void (*)(nghttp3_qpack_decoder*)> ownDecoder(
      decoder, nghttp3_qpack_decoder_del);
  nghttp3_qpack_stream_context* context = nullptr;
  if (nghttp3_qpack_stream_context_new(&context, 0, nghttp3_mem_default()) != 0) return Fail("out of memory");
  const std::unique_ptr<nghttp3_qpack_stream_context, void (*)(nghttp3_qpack_stream_context*)> ownContext(
      context, nghttp3_qpack_stream_context_del);

  Http3Fields fields;
  auto* data = reinterpret_cast<const uint8_t*>(block.data());
  size_t left = block.size();
  for (;;) {
    nghttp3_qpack_nv field{};
    uint8_t flags = 0;
    // "Request" means the request stream, which carries the answer's fields as well. The final 1
    // says that the block is whole, so nothing further is awaited.
    const nghttp3_ssize read =
        nghttp3_qpack_decoder_read_request(decoder, context, &field, &flags, data, left, 1);
    if (read < 0) return forged();
    data += read;
    left -= read;
    if (flags & NGHTTP3_QPACK_DECODE_FLAG_EMIT) {
      // The decoder hands over a reference to both buffers: copy the bytes first, then release
      // each.
      const nghttp3_vec name = nghttp3_rcbuf_get_buf(field.name);
      const nghttp3_vec value = nghttp3_rcbuf_get_buf(field.value);
      fields.emplace_back(std::string(reinterpret_cast<const char*>(name.base), name.len),
                          std::string(reinterpret_cast<const char*>(value.base), value.len));
      nghttp3_rcbuf_decref(field.name);
      nghttp3_rcbuf_decref(field.value);
    }
    if (flags & NGHTTP3_QPACK_DECODE_FLAG_FINAL) return fields;
    // A call that neither consumes nor emits would repeat forever, and a blocked block waits for
    // table entries that never come.
    if ((flags & NGHTTP3_QPACK_DECODE_FLAG_BLOCKED) ||
        (read == 0 && !(flags & NGHTTP3_QPACK_DECODE_FLAG_EMIT)))
      return forged();
  }
}

Task<Result<Http3Client>> Http3Client::Open(QuicConnection& connection) {
  auto control = co_await connection.OpenUniStream();
  if (!control) co_return Fail(control.error());
  std::string opening;
  // Three bytes: the stream's type, then a SETTINGS frame of length 0, which leaves every setting
  // at its default.
  if (!AppendVarint(opening, kControlStream) || !AppendVarint(opening, kSettingsFrame) ||
      !AppendVarint(opening, 0))
    co_return Fail("http3 settings: too large");
  if (const auto sent = co_await (*control)->Write(opening); !sent) co_return Fail(sent.error());
  co_return Http3Client(connection, std::move(*control));
}

Task<Result<Http3Response>> Http3Client::Send(std::string_view method, std::string_view authority,
                                              std::string_view path, const Http3Fields& headers) {
  auto stream = co_await connection_->OpenStream();
  if (!stream) co_return Fail(stream.error());
  // HTTP/3 requires the pseudo-header fields to precede the caller's.
  Http3Fields fields = {{":method", std::string(method)},
                        {":scheme", "https"},
                        {":authority", std::string(authority)},
                        {":path", std::string(path)}};
  fields.insert(fields.end(), headers.begin(), headers.end());
  const auto request = EncodeHttp3Headers(fields);
  if (!request) co_return Fail("http3 headers: too large");
  if (const auto sent = co_await (*stream)->Write(*request); !sent) co_return Fail(sent.error());
  // Ending our side tells the server that the request is complete, with no body to wait for.
  if (const auto sent = co_await (*stream)->CloseWrite(); !sent) co_return Fail(sent.error());

  auto frame = co_await readFrame(**stream);
  if (!frame) co_return Fail(frame.error());
  if (frame->Type != kHeadersFrame) co_return forged();
  auto decoded = DecodeHttp3Headers(frame->Payload);
  if (!decoded) co_return Fail(decoded.error());
  Http3Response response{0, std::move(*decoded)};
  const std::string_view status = response.Header(":status");
  // A missing status is an empty view, which fails to parse; the end check refuses trailing
  // characters, as in "20x".
  const auto [end, error] = std::from_chars(status.data(), status.data() + status.size(), response.Status);
  if (error != std::errc() || end != status.data() + status.size() || status.size() != 3) co_return forged();
  co_return response;
}

}  // namespace fenwa::proxy
