// Engine errors: the closed set of named failures, their result codes and the error detail.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "zoetra_engine.h"

namespace zt::base {

// One closed set shared by the whole engine. Names are the texts that messages quote, so the
// enumerator spelling matters: errName() returns exactly the enumerator's name.
// clang-format off
#define ZT_ENGINE_ERRORS(X)                                                                  \
  X(Invalid) X(Cancelled) X(Canceled) X(Unsupported) X(SchemaFuture) X(OutOfMemory)          \
  X(InputOutput) X(IsDir) X(AccessDenied) X(PathAlreadyExists) X(FileNotFound)               \
  X(BadPathName) X(FileTooBig) X(NoSpaceLeft) X(NotDir) X(DiskQuota) X(Io)                   \
  X(ReadOnlyFileSystem) X(SyntaxError) X(UnexpectedEndOfInput) X(UnexpectedToken)            \
  X(InvalidNumber) X(InvalidCharacter) X(Overflow) X(InvalidEnumTag) X(DuplicateField)       \
  X(UnknownField) X(MissingField) X(LengthMismatch) X(Unexpected) X(NameTooLong)
// clang-format on

enum class Err : uint8_t {
#define ZT_ERR_ENUM(name) name,
  ZT_ENGINE_ERRORS(ZT_ERR_ENUM)
#undef ZT_ERR_ENUM
};

// Success, or one engine error: what internal steps that can fail return.
class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  constexpr Status(Err err) : failed_(true), err_(err) {}
  constexpr bool ok() const { return !failed_; }
  // Meaningful only when !ok().
  constexpr Err err() const { return err_; }

 private:
  bool failed_ = false;
  Err err_ = Err::Unexpected;
};

// Returns the status of expr from the enclosing function when it failed.
#define ZT_TRY(expr)                                 \
  do {                                               \
    ::zt::base::Status zt_try_status_ = (expr);      \
    if (!zt_try_status_.ok()) return zt_try_status_; \
  } while (0)

std::string_view errName(Err err);

// base.err.code: the result code of an engine error, by its name.
int32_t errCode(Err err);
int32_t errCodeByName(std::string_view name);

// The engine error for an errno value of a failed file-system call.
Err errFromErrno(int errnum);

// Path (at most 63 bytes) and message (at most 255 bytes) of a failure. Appending past the
// limit cuts the text at the limit, byte for byte.
class ErrorDetail {
 public:
  static constexpr size_t kPathMax = 63;
  static constexpr size_t kMessageMax = 255;

  void setPath(std::string_view path);
  void setMessage(std::string_view message) {
    message_len_ = 0;
    append(message);
  }
  ErrorDetail& append(std::string_view text);
  ErrorDetail& appendInt(int64_t value);
  ErrorDetail& appendUint(uint64_t value);
  // An integer in decimal, with a minus sign when negative.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) ErrorDetail& append(T value) {
    if constexpr (std::is_signed_v<T>)
      return appendInt(value);
    else
      return appendUint(value);
  }
  void clear() {
    path_len_ = 0;
    message_len_ = 0;
  }

  std::string_view path() const { return {path_, path_len_}; }
  std::string_view message() const { return {message_, message_len_}; }

 private:
  char path_[kPathMax + 1] = {};
  char message_[kMessageMax + 1] = {};
  size_t path_len_ = 0;
  size_t message_len_ = 0;
};

// Every refusal has one shape: a fixed path, and a message joined from fixed texts and values
// (texts copied byte for byte, integers in decimal, nothing added between the parts). Returns
// Invalid, so a refusal reads `return refuse(detail, "id", "No clip ", id);`.
template <typename... Parts>
Status refuse(ErrorDetail& detail, std::string_view path, const Parts&... parts) {
  detail.setPath(path);
  detail.setMessage({});
  (detail.append(parts), ...);
  return Err::Invalid;
}

// Fills a caller's error record on failure: zeroes every byte, then copies code, path, message.
// A null record is allowed. Returns the result code so call sites can `return fail(...)`.
int32_t fillError(ZtError* out, Err err, const ErrorDetail& detail);
int32_t fillError(ZtError* out, int32_t code, std::string_view path, std::string_view message);

}  // namespace zt::base
