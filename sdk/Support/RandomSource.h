// RandomSource: where the SDK takes its random bytes (identifiers, secrets, sampling), injectable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace beaconry {

// Implementations are safe to call from any thread.
class RandomSource {
 public:
  virtual ~RandomSource() = default;

  // Fills `out` with random bytes; false when no secure bytes could be had (then `out` is undefined).
  virtual bool fill(std::span<std::uint8_t> out) noexcept = 0;

  // `count` random bytes; throws ClientError::storageUnavailable when fill fails.
  std::vector<std::uint8_t> bytes(std::size_t count);
  // A double uniform in [0, 1) from 53 random bits; throws like bytes().
  double uniform();

  // The process's source: OpenSSL's RAND_bytes.
  static RandomSource& system();
};

// A reproducible source for tests: a SplitMix64 sequence from `seed`. `failing` makes every fill fail.
class SeededRandomSource final : public RandomSource {
 public:
  explicit SeededRandomSource(std::uint64_t seed) : state_(seed) {}
  bool fill(std::span<std::uint8_t> out) noexcept override;
  void setFailing(bool failing) noexcept { failing_ = failing; }

 private:
  std::uint64_t state_;
  bool failing_ = false;
};

}  // namespace beaconry
