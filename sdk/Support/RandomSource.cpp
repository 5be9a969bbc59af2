// RandomSource: OpenSSL's generator for the process, SplitMix64 for tests.
#include "Support/RandomSource.h"

#include <openssl/rand.h>

#include <climits>

#include "Support/Errors.h"

namespace beaconry {

// Builds vectors and doubles on the virtual fill, so both work alike over either source. bytes
// turns a failed fill into an exception, which uniform passes on. One source asks OpenSSL; the
// other steps a 64-bit state.
std::vector<std::uint8_t> RandomSource::bytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  if (!fill(out)) raise(ClientError::storageUnavailable, "no secure random bytes");
  return out;
}

double RandomSource::uniform() {
  const auto raw = bytes(8);
  std::uint64_t bits = 0;
  for (const auto byte : raw) bits = bits << 8 | byte;
  // Dropping 11 of the 64 bits leaves 53, which a double holds exactly, so the largest result is 1
  // - 2^-53.
  return static_cast<double>(bits >> 11) * 0x1p-53;
}

namespace {

class SystemRandomSource final : public RandomSource {
 public:
  bool fill(std::span<std::uint8_t> out) noexcept override {
    // RAND_bytes takes an int count; larger requests go in pieces.
    while (!out.empty()) {
      const std::size_t piece = std::min<std::size_t>(out.size(), INT_MAX);
      if (RAND_bytes(out.data(), static_cast<int>(piece)) != 1) return false;
      out = out.subspan(piece);
    }
    return true;
  }
};

}  // namespace

RandomSource& RandomSource::system() {
  static SystemRandomSource source;
  return source;
}

bool SeededRandomSource::fill(std::span<std::uint8_t> out) noexcept {
  if (failing_) return false;
  for (std::size_t i = 0; i < out.size(); i += 8) {
    // The state advances once per 8 bytes begun: a 3-byte request uses up a whole step.
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    for (std::size_t j = 0; j < 8 && i + j < out.size(); ++j)
      out[i + j] = static_cast<std::uint8_t>(z >> (8 * j));
  }
  return true;
}

}  // namespace beaconry
