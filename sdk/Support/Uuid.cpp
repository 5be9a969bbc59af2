// Uuid: version 4 generation and canonical text.
#include "Support/Uuid.h"

#include <algorithm>

#include "Support/Encoding.h"
#include "Support/RandomSource.h"

namespace beaconry {
namespace {

// Makes, reads and writes 16-byte identifiers with hyphens at fixed places. random sets the
// version and variant bits of drawn bytes, parse takes any version, and both text forms share
// format. Parsing tests character positions and formatting tests byte positions, so their hyphen
// indexes differ for the same layout.
constexpr bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random(RandomSource& random) {
  const auto raw = random.bytes(16);
  Bytes bytes{};
  std::copy(raw.begin(), raw.end(), bytes.begin());
  // The mask clears the old bits first: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(bytes);
}

Uuid Uuid::random() { return random(RandomSource::system()); }

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Bytes bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isHyphenPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int digit = hexDigitValue(text[i]);
    if (digit < 0) return std::nullopt;
    // The high digit comes first: "A7" gives 0x0A, then 0xA7. The 32 digits keep nibble / 2 below
    // 16.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | digit);
    ++nibble;
  }
  return Uuid(bytes);
}

std::string Uuid::format(const char* digits) const {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes_[i] >> 4]);
    out.push_back(digits[bytes_[i] & 0x0F]);
  }
  return out;
}

std::string Uuid::text() const { return format("0123456789ABCDEF"); }

std::string Uuid::lowercaseText() const { return format("0123456789abcdef"); }

}  // namespace beaconry
