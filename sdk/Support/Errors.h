// The SDK's one error family: std::system_error codes in named categories, one per kind of failure.
#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace beaconry {

// The SDK's own failures. The enumerators keep the declaration order 0 ... 5; as error codes they are
// offset by one, because an error_code whose value is 0 reads as "no error" and `invalidEndpoint`
// would then vanish in any `if (ec)` test.
enum class ClientError : int {
  invalidEndpoint = 0,
  invalidReport = 1,
  queueFull = 2,
  damagedQueue = 3,
  conflictingRequest = 4,
  storageUnavailable = 5,
};

// Failures of the HTTP exchange itself (no usable answer arrived).
enum class TransportError : int {
  badServerResponse = 1,  // the answer is not HTTP
  dataLengthExceedsMaximum,
  timedOut,
  cannotConnectToHost,
  networkConnectionLost,   // the connection closed or broke before the whole answer arrived
  cancelled,               // the caller stopped the request
  unsupportedURL,          // not an absolute http or https URL; nothing was sent
  secureConnectionFailed,  // no TLS session with a trusted certificate for the host
};

// Text that is not the JSON, or not the record, the reader expected.
enum class DecodingError : int {
  dataCorrupted = 1,  // not JSON, ill-formed UTF-8, nested too deep
  keyNotFound,
  typeMismatch,
  valueNotFound,  // a required value is null
};

// A value the JSON writer cannot represent (a non-finite number, ill-formed UTF-8).
enum class EncodingError : int {
  invalidValue = 1,
};

// The installation's signing key cannot be made or rebuilt from its stored form, or the crypto
// library failed to sign with it.
enum class DeviceKeyError : int {
  unavailable = 1,
  signingFailed,
};

// A task stopped because its caller asked it to.
enum class CancellationError : int {
  cancelled = 1,
};

const std::error_category& clientErrorCategory() noexcept;
const std::error_category& transportErrorCategory() noexcept;
const std::error_category& decodingErrorCategory() noexcept;
const std::error_category& encodingErrorCategory() noexcept;
// Whether `error` says stored or received data did not decode (as against the disk failing).
bool isDecodingFailure(const std::system_error& error) noexcept;
const std::error_category& deviceKeyErrorCategory() noexcept;
const std::error_category& cancellationErrorCategory() noexcept;
// Whether `error` says its task stopped because its caller asked it to (as against failing).
bool isCancellation(const std::system_error& error) noexcept;

// The one sentence a person reads for any failure: a system error's code says it (its detail is for
// logs only), another standard exception its message; no error, or one with no text, gives "The
// operation couldn't be completed.". Throws only for want of memory.
std::string userText(const std::exception_ptr& error);

std::error_code make_error_code(ClientError e) noexcept;
std::error_code make_error_code(TransportError e) noexcept;
std::error_code make_error_code(DecodingError e) noexcept;
std::error_code make_error_code(EncodingError e) noexcept;
std::error_code make_error_code(DeviceKeyError e) noexcept;
std::error_code make_error_code(CancellationError e) noexcept;

// Throw the error as std::system_error; `detail` (may be empty) goes into what() for logs only.
template <class E>
[[noreturn]] void raise(E error, const std::string& detail = {}) {
  if (detail.empty()) throw std::system_error(make_error_code(error));
  throw std::system_error(make_error_code(error), detail);
}

}  // namespace beaconry

namespace std {
template <>
struct is_error_code_enum<beaconry::ClientError> : true_type {};
template <>
struct is_error_code_enum<beaconry::TransportError> : true_type {};
template <>
struct is_error_code_enum<beaconry::DecodingError> : true_type {};
template <>
struct is_error_code_enum<beaconry::EncodingError> : true_type {};
template <>
struct is_error_code_enum<beaconry::DeviceKeyError> : true_type {};
template <>
struct is_error_code_enum<beaconry::CancellationError> : true_type {};
}  // namespace std
