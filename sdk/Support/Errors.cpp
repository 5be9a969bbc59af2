// The SDK's error categories: names and log texts of every error code.
#include "Support/Errors.h"

#include <string>

namespace beaconry {
namespace {

// A category whose messages come from a fixed table indexed by the code's value.
class TableCategory final : public std::error_category {
 public:
  template <std::size_t N>
  TableCategory(const char* name, const char* const (&messages)[N])
      : name_(name), messages_(messages), count_(N) {}

  const char* name() const noexcept override { return name_; }

  std::string message(int value) const override {
    if (value >= 0 && static_cast<std::size_t>(value) < count_ && messages_[value] != nullptr) {
      return messages_[value];
    }
    return std::string(name_) + " error " + std::to_string(value);
  }

 private:
  const char* name_;
  const char* const* messages_;
  std::size_t count_;
};

constexpr const char* clientMessages[] = {
    nullptr,        "invalidEndpoint",    "invalidReport",     "queueFull",
    "damagedQueue", "conflictingRequest", "storageUnavailable"};
constexpr const char* transportMessages[] = {
    nullptr,     "bad server response",    "data length exceeds maximum",
    "timed out", "cannot connect to host", "network connection lost",
    "cancelled", "unsupported URL",        "secure connection failed"};
constexpr const char* decodingMessages[] = {nullptr, "data corrupted", "key not found", "type mismatch",
                                            "value not found"};
constexpr const char* encodingMessages[] = {nullptr, "invalid value"};
constexpr const char* deviceKeyMessages[] = {nullptr, "device key unavailable", "signing failed"};
constexpr const char* cancellationMessages[] = {nullptr, "cancelled"};

}  // namespace

const std::error_category& clientErrorCategory() noexcept {
  static const TableCategory category("beaconry.client", clientMessages);
  return category;
}
const std::error_category& transportErrorCategory() noexcept {
  static const TableCategory category("beaconry.transport", transportMessages);
  return category;
}
const std::error_category& decodingErrorCategory() noexcept {
  static const TableCategory category("beaconry.decoding", decodingMessages);
  return category;
}

bool isDecodingFailure(const std::system_error& error) noexcept {
  return error.code().category() == decodingErrorCategory();
}

const std::error_category& encodingErrorCategory() noexcept {
  static const TableCategory category("beaconry.encoding", encodingMessages);
  return category;
}
const std::error_category& deviceKeyErrorCategory() noexcept {
  static const TableCategory category("beaconry.device-key", deviceKeyMessages);
  return category;
}
const std::error_category& cancellationErrorCategory() noexcept {
  static const TableCategory category("beaconry.cancellation", cancellationMessages);
  return category;
}

std::error_code make_error_code(ClientError e) noexcept {
  return {static_cast<int>(e) + 1, clientErrorCategory()};
}
std::error_code make_error_code(TransportError e) noexcept {
  return {static_cast<int>(e), transportErrorCategory()};
}
std::error_code make_error_code(DecodingError e) noexcept {
  return {static_cast<int>(e), decodingErrorCategory()};
}
std::error_code make_error_code(EncodingError e) noexcept {
  return {static_cast<int>(e), encodingErrorCategory()};
}
std::error_code make_error_code(DeviceKeyError e) noexcept {
  return {static_cast<int>(e), deviceKeyErrorCategory()};
}
std::error_code make_error_code(CancellationError e) noexcept {
  return {static_cast<int>(e), cancellationErrorCategory()};
}

bool isCancellation(const std::system_error& error) noexcept {
  return error.code() == CancellationError::cancelled;
}

std::string userText(const std::exception_ptr& error) {
  static constexpr char general[] = "The operation couldn't be completed.";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::system_error& thrown) {
    std::string text = thrown.code().message();
    return text.empty() ? general : text;
  } catch (const std::exception& thrown) {
    std::string text = thrown.what();
    return text.empty() ? general : text;
  } catch (...) {
    // Not a standard exception: it carries no text of its own, so the general sentence stands.
  }
  return general;
}

}  // namespace beaconry
