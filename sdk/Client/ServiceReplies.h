// ServiceReplies: the bodies the maker's service answers the telemetry client with, read strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Support/Uuid.h"

namespace beaconry {

// One entry of a batch receipt.
struct BatchResult {
  enum class Status { accepted, duplicate, rejected, unknown };

  // Position of the event in the batch, from 0; not checked against any batch here.
  std::int64_t index = 0;
  // `unknown` for any status word but the three.
  Status status = Status::unknown;
  std::optional<Uuid> uuid;
};

// {"results": [{"index", "status", "uuid"?}, ...]}; other keys ignored. Throws DecodingError.
std::vector<BatchResult> decodeReceipt(std::string_view body);

// The answer to an enrolment; whether it fits the identity sent is the caller's test.
struct Enrolled {
  Uuid installationId;
  std::string credential;
  std::optional<bool> deviceBound;
};

// Throws DecodingError for anything but {"installationId": UUID, "credential": text, "deviceBound"?}.
Enrolled decodeEnrolled(std::string_view body);

// The "status" of a deletion answer. Throws DecodingError.
std::string decodeDeleted(std::string_view body);

// What the client reads of one export page; the page itself is copied, not interpreted.
struct ExportPage {
  std::int64_t schemaVersion = 0;
  // Absent (or null) on the last page.
  std::optional<std::string> nextCursor;
};

// Throws DecodingError.
ExportPage decodeExportPage(std::string_view body);

// The code of an error answer {"error": {"code": text}}; nothing for any other body. Never throws.
std::optional<std::string> failureCode(std::string_view body);

}  // namespace beaconry
