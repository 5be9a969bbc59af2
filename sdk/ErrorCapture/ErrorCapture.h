// Captured errors as exception objects: the loaded images, raw frames, and the builders that turn an
// error and the caller's stack into one exception object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Models/BeaconryValue.h"
#include "Support/JsonType.h"

namespace beaconry {

// One loaded ELF image. Plain value; equal when all fields are equal.
struct BinaryImage {
  // The last component of the image's path.
  std::string name;
  // Where the ELF header lies in this process.
  std::uint64_t base = 0;
  // From `base` to the end of the last executable segment; 0 when there is none.
  std::uint64_t size = 0;
  // The first 16 bytes of the GNU build id as upper-case 8-4-4-4-12 text.
  std::string uuid;
  bool inApp = false;

  // base <= address < base + max(size, 1).
  bool contains(std::uint64_t address) const noexcept;

  friend bool operator==(const BinaryImage&, const BinaryImage&) = default;

  Json toJson() const;
  // All five keys required (DecodingError otherwise).
  static BinaryImage fromJson(const Json& json);
};

namespace BinaryImages {
// The images loaded now, in the loader's order; images without a build id are left out. Cached and
// rebuilt only when the loader's add or remove counts change. Takes the loader lock: never call it
// from a signal handler.
std::vector<BinaryImage> current();
// The GNU build id among the notes of one note segment of `size` bytes whose alignment is
// `alignment` (4 or 8), as in `BinaryImage::uuid`; none for a missing or truncated note.
std::optional<std::string> buildIdInNotes(const std::uint8_t* notes, std::size_t size, std::size_t alignment);
}  // namespace BinaryImages

// An error as the exception object names it.
struct CapturedError {
  std::string domain;
  std::int64_t code = 0;
  std::string description;
  std::string typeName;

  // Category name, value, message(), "std::error_code".
  static CapturedError from(const std::error_code& error);
  // A std::system_error: its code's category and value, what(), its demangled type. Any other
  // exception: its demangled dynamic type as domain and type name, code 0, what().
  static CapturedError from(const std::exception& error);
  // A bare domain and code: "<domain> error <code>".
  static CapturedError from(std::string domain, std::int64_t code);
};

namespace ExceptionBuilder {
// Frame objects for return addresses given innermost first: at most the first 100, outermost first.
BeaconryValue::Array frames(std::span<const std::uintptr_t> addresses, std::span<const BinaryImage> images,
                            bool symbolize);
// One exception object for an error, with the caller's stack.
[[gnu::noinline]] BeaconryValue::Array swiftError(const CapturedError& error, bool handled);
// One exception object for a named operation that failed, with the caller's stack.
[[gnu::noinline]] BeaconryValue::Array failure(std::string_view operation, const CapturedError& error,
                                               bool handled);
}  // namespace ExceptionBuilder

}  // namespace beaconry
