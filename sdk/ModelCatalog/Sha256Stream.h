// Sha256Stream: a SHA-256 running over bytes as they arrive, and the digest of a file's first bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace beaconry {

// Copyable: a copy continues on its own from the same state. Throws std::runtime_error only when the
// crypto library itself fails.
class Sha256Stream {
 public:
  Sha256Stream();
  Sha256Stream(const Sha256Stream& other);
  Sha256Stream& operator=(const Sha256Stream& other);
  Sha256Stream(Sha256Stream&&) noexcept;
  Sha256Stream& operator=(Sha256Stream&&) noexcept;
  ~Sha256Stream();

  void update(std::span<const std::uint8_t> bytes);
  // Lower-case hexadecimal of the digest so far; the stream itself goes on unchanged.
  std::string hexDigest() const;

  // The state over the first `length` bytes of `file`, read at most 1 MiB at a time. Throws
  // std::system_error (errno of the failing step; EIO when the file ends before `length`).
  static Sha256Stream hashPrefix(const std::filesystem::path& file, std::int64_t length);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace beaconry
