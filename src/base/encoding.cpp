/*
 * Converts bytes to hexadecimal and Base64 text and back, with no value as the answer to text that
 * cannot be decoded.
 */
#include "base/encoding.h"

#include <openssl/evp.h>

#include "base/text.h"

namespace fenwa {

std::string HexEncode(std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) text.append({kDigits[byte >> 4], kDigits[byte & 15]});
  return text;
}

std::optional<std::string> HexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (; !text.empty(); text.remove_prefix(2)) {
    const auto byte = ParseInt<uint8_t>(text.substr(0, 2), 16);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

std::string Base64Encode(std::string_view bytes) {
  // Four bytes need (4 + 2) / 3 * 4 = 8 characters. The terminating zero that OpenSSL adds lands
  // on the string's own.
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  std::string digits;
  digits.reserve(text.size() + 3);
  for (const char c : text) {
    if (c != ' ' && (c < '\t' || c > '\r')) digits += c == '-' ? '+' : c == '_' ? '/' : c;
  }
  // Text of padding alone becomes empty, since npos + 1 is 0.
  digits.resize(digits.find_last_not_of('=') + 1);
  // A single leftover digit carries six bits, too few for a byte.
  if (digits.size() % 4 == 1 || digits.contains('=')) return std::nullopt;

  const size_t size = digits.size() * 3 / 4;
  // OpenSSL decodes whole groups of four, so 'A', the digit for zero bits, fills the last one.
  // Three digits give size 2, are decoded to three bytes and cut back to two.
  digits.resize((digits.size() + 3) / 4 * 4, 'A');
  std::string bytes(digits.size() / 4 * 3, '\0');
  if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(digits.data()),
                      static_cast<int>(digits.size())) < 0) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace fenwa
