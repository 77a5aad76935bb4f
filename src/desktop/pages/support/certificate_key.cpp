/*
 * Finds the key by walking the DER elements from the front: the outer sequence, the body inside
 * it, then past the fields that come before the key. Each step starts where tlv() says that the
 * element before it ends. As tlv() yields only elements that lie wholly within the input, cut or
 * malformed bytes end in an empty result.
 */
#include "desktop/pages/support/certificate_key.h"

#include <cstdint>

namespace fenwa::desktop {
namespace {

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kExplicitVersion = 0xA0;
constexpr uint8_t kLongForm = 0x80;
constexpr size_t kMostLengthBytes = 4;
constexpr int kFieldsBeforeKey = 5;  // Serial number, signature algorithm, issuer, validity and subject.

struct Element {
  uint8_t tag;
  size_t start;  // Of the content.
  size_t end;
};

std::optional<Element> tlv(std::string_view bytes, size_t position) {
  if (position + 2 > bytes.size()) return std::nullopt;
  size_t start = position + 2;
  size_t length = uint8_t(bytes[position + 1]);
  if (length >= kLongForm) {
    // In the long form the low bits say how many length bytes follow: 82 01 0A means two, for a
    // length of 266, and the content starts four bytes after the tag. A count of zero is the
    // indefinite form, which DER does not allow.
    const size_t count = length - kLongForm;
    if (count == 0 || count > kMostLengthBytes || count > bytes.size() - start) return std::nullopt;
    length = 0;
    for (const uint8_t byte : bytes.substr(start, count)) length = length << 8 | byte;
    start += count;
  }
  // Compared with what is left rather than added to `start` first, so that no sum can overflow.
  if (length > bytes.size() - start) return std::nullopt;
  return Element{uint8_t(bytes[position]), start, start + length};
}

std::optional<Element> sequence(std::string_view bytes, size_t position) {
  const auto element = tlv(bytes, position);
  return element && element->tag == kSequence ? element : std::nullopt;
}

}  // namespace

std::optional<std::string_view> subjectPublicKeyInfo(std::string_view certificate) {
  const auto whole = sequence(certificate, 0);
  const auto body = whole ? sequence(certificate, whole->start) : std::nullopt;
  if (!body) return std::nullopt;

  size_t position = body->start;
  // The version is optional in a certificate, so it is skipped only if its tag is there.
  if (const auto first = tlv(certificate, position); first && first->tag == kExplicitVersion) {
    position = first->end;
  }
  for (int i = 0; i < kFieldsBeforeKey; ++i) {
    const auto field = tlv(certificate, position);
    if (!field) return std::nullopt;
    position = field->end;
  }
  const auto key = sequence(certificate, position);
  // tlv() checks against the whole input only; this keeps the key from reaching beyond the body
  // into the signature.
  if (!key || key->end > body->end) return std::nullopt;
  return certificate.substr(position, key->end - position);
}

}  // namespace fenwa::desktop
