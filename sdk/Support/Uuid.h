// Uuid: 128-bit identifiers, random version 4, as canonical text.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace beaconry {

class RandomSource;

class Uuid {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // The nil identifier (all zero).
  constexpr Uuid() noexcept : bytes_{} {}
  explicit constexpr Uuid(const Bytes& bytes) noexcept : bytes_(bytes) {}

  // A version 4 identifier from 16 bytes of `random`; throws ClientError::storageUnavailable when the
  // source has no bytes.
  static Uuid random(RandomSource& random);
  static Uuid random();

  // The canonical 36-character form "8-4-4-4-12"; hexadecimal digits in either case. Anything else
  // (braces, missing hyphens, blanks) gives nothing.
  static std::optional<Uuid> parse(std::string_view text);

  // Canonical text with upper-case digits, as every SDK body and file writes it.
  std::string text() const;
  // Canonical text with lower-case digits, for signed texts and distinct ids.
  std::string lowercaseText() const;

  const Bytes& bytes() const noexcept { return bytes_; }

  friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::string format(const char* digits) const;

  Bytes bytes_;
};

}  // namespace beaconry

template <>
struct std::hash<beaconry::Uuid> {
  std::size_t operator()(const beaconry::Uuid& uuid) const noexcept {
    std::size_t h = 0;
    for (const auto byte : uuid.bytes()) h = h * 131 + byte;
    return h;
  }
};
