// Byte encodings and digests: base64, base64url, hexadecimal and SHA-256.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace beaconry {

using ByteVector = std::vector<std::uint8_t>;

// Bytes of a text, and a text of bytes, without any conversion.
inline std::span<const std::uint8_t> asBytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view asText(std::span<const std::uint8_t> bytes) noexcept {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Standard alphabet with "=" padding.
std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict: the standard alphabet, a length that is a multiple of four, at most two "=" at the end;
// no blanks or line breaks. Anything else gives nothing.
std::optional<ByteVector> base64Decode(std::string_view text);

// URL-safe alphabet ("-" and "_"), written without padding.
std::string base64urlEncode(std::span<const std::uint8_t> bytes);
// URL-safe alphabet, with or without the padding; anything else gives nothing.
std::optional<ByteVector> base64urlDecode(std::string_view text);

// Lower-case hexadecimal, two digits a byte.
std::string hexEncode(std::span<const std::uint8_t> bytes);
// Digits in either case, an even count; anything else gives nothing.
std::optional<ByteVector> hexDecode(std::string_view text);
// 0 ... 15 for a hexadecimal digit in either case, else -1.
int hexDigitValue(char c) noexcept;

using Sha256Digest = std::array<std::uint8_t, 32>;
Sha256Digest sha256(std::span<const std::uint8_t> bytes);
inline Sha256Digest sha256(std::string_view text) { return sha256(asBytes(text)); }

}  // namespace beaconry
