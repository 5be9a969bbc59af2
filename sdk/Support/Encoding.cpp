// Byte encodings and digests: base64 variants and hexadecimal by table, SHA-256 through OpenSSL.
#include "Support/Encoding.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace beaconry {
namespace {

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode64(std::span<const std::uint8_t> bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[group >> shift & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out.push_back(alphabet[group >> 18 & 0x3F]);
    out.push_back(alphabet[group >> 12 & 0x3F]);
    if (rest == 2) out.push_back(alphabet[group >> 6 & 0x3F]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

int sextet(char c, const char* alphabet) {
  for (int i = 0; i < 64; ++i) {
    if (alphabet[i] == c) return i;
  }
  return -1;
}

// Decodes unpadded digits (the caller has removed any padding and checked its shape).
std::optional<ByteVector> decode64(std::string_view digits, const char* alphabet) {
  if (digits.size() % 4 == 1) return std::nullopt;
  ByteVector out;
  out.reserve(digits.size() * 3 / 4);
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : digits) {
    const int value = sextet(c, alphabet);
    if (value < 0) return std::nullopt;
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(group >> bits));
      group &= (1u << bits) - 1;
    }
  }
  return out;
}

// Splits "digits" from up to two "=" of padding; nothing when padding sits anywhere else.
std::optional<std::string_view> stripPadding(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text.size() - end < 2 && text[end - 1] == '=') --end;
  const std::string_view digits = text.substr(0, end);
  if (digits.find('=') != std::string_view::npos) return std::nullopt;
  return digits;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  return encode64(bytes, standardAlphabet, true);
}

std::optional<ByteVector> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const auto digits = stripPadding(text);
  if (!digits) return std::nullopt;
  return decode64(*digits, standardAlphabet);
}

std::string base64urlEncode(std::span<const std::uint8_t> bytes) {
  return encode64(bytes, urlAlphabet, false);
}

std::optional<ByteVector> base64urlDecode(std::string_view text) {
  const auto digits = stripPadding(text);
  if (!digits) return std::nullopt;
  // Padding, when present, must complete the last group.
  if (digits->size() != text.size() && text.size() % 4 != 0) return std::nullopt;
  return decode64(*digits, urlAlphabet);
}

int hexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hexEncode(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
  }
  return out;
}

std::optional<ByteVector> hexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  ByteVector out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexDigitValue(text[i]);
    const int low = hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // SHA-256 of memory cannot fail short of the library being broken; that is not outside input.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("OpenSSL SHA-256 failed");
  }
  return digest;
}

}  // namespace beaconry
