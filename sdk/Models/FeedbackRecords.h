// Feedback records: the link to usage data, the report, the service's receipt, the queue entry and the
// outcome of one submission.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Models/AppContext.h"
#include "Models/RawValue.h"
#include "Models/StoredAttachment.h"
#include "Support/Clock.h"
#include "Support/JsonType.h"
#include "Support/Uuid.h"

namespace beaconry {

// Every record here writes its fields under their own names, leaves an absent optional out, writes
// UUIDs in upper case and reads them in either case. Decoding checks presence and JSON types only (and
// the enumeration texts); it applies none of the initialisers' rules, so decoded records may break
// them. All are plain values, equal when all their fields are equal.

// The tie between a report and the installation's usage data.
struct FeedbackLink {
  std::string distinctId;
  // The analytics session current when the report was written.
  std::optional<Uuid> sessionId;

  // Throws ClientError::invalidReport unless the distinct id is legal by the event rules.
  explicit FeedbackLink(std::string distinctId, std::optional<Uuid> sessionId = std::nullopt);

  friend bool operator==(const FeedbackLink&, const FeedbackLink&) = default;

  Json toJson() const;
  static FeedbackLink fromJson(const Json& json);

 private:
  FeedbackLink() = default;
};

// One report in the form the service receives it.
struct FeedbackReport {
  enum class Category { feedback, bug };

  static constexpr std::size_t maximumMessageUnits = 6'000;
  static constexpr std::size_t maximumContactBytes = 254;

  // 1 without a link, 2 with one.
  std::int64_t schemaVersion = 1;
  // Chosen once by the sender and kept through every retry; the report's identity.
  Uuid requestId;
  Category category = Category::feedback;
  // Trimmed, 1 to 6,000 UTF-16 code units.
  std::string message;
  // At most 254 UTF-8 bytes and never empty; kept as given otherwise (even blank).
  std::optional<std::string> contact;
  AppContext context;
  std::optional<std::string> distinctId;
  std::optional<Uuid> sessionId;

  // Trims the message of white space and line breaks; throws ClientError::invalidReport when it is
  // then empty or longer than 6,000 UTF-16 units, or when the contact (measured untrimmed) has 255
  // bytes or more. An empty contact is stored as absent.
  FeedbackReport(Uuid requestId, Category category, std::string_view message,
                 std::optional<std::string> contact, AppContext context,
                 const std::optional<FeedbackLink>& link = std::nullopt);

  bool isLinked() const { return distinctId.has_value(); }
  const Uuid& id() const { return requestId; }

  // The same report without its link (schema 1). An unlinked report, or a decoded one that breaks the
  // initialiser's rules, comes back unchanged.
  FeedbackReport unlinked() const;

  friend bool operator==(const FeedbackReport&, const FeedbackReport&) = default;

  Json toJson() const;
  static FeedbackReport fromJson(const Json& json);

 private:
  // The blank a decoder fills field by field.
  explicit FeedbackReport(AppContext context);
  friend struct PendingFeedback;
};

template <>
struct RawValues<FeedbackReport::Category> {
  static constexpr std::pair<FeedbackReport::Category, std::string_view> table[] = {
      {FeedbackReport::Category::feedback, "feedback"},
      {FeedbackReport::Category::bug, "bug"},
  };
};

// The service's answer to a report it received.
struct FeedbackReceipt {
  enum class Status { accepted, duplicate };

  Uuid receiptId;
  // The service's own time text, kept as it came and never parsed.
  std::string receivedAt;
  Status status = Status::accepted;

  friend bool operator==(const FeedbackReceipt&, const FeedbackReceipt&) = default;

  Json toJson() const;
  static FeedbackReceipt fromJson(const Json& json);
};

template <>
struct RawValues<FeedbackReceipt::Status> {
  static constexpr std::pair<FeedbackReceipt::Status, std::string_view> table[] = {
      {FeedbackReceipt::Status::accepted, "accepted"},
      {FeedbackReceipt::Status::duplicate, "duplicate"},
  };
};

// One entry of the feedback queue file. Dates are written as seconds since 2001-01-01 UTC with a
// fraction and read back to the microsecond.
struct PendingFeedback {
  FeedbackReport report;
  Date queuedAt;
  std::int64_t attempts = 0;
  Date nextAttemptAt;
  // The short code of the last failure; absent before any.
  std::optional<std::string> failureCode;
  // Absent when the report has none.
  std::optional<std::vector<StoredAttachment>> attachments;

  const Uuid& id() const { return report.requestId; }

  friend bool operator==(const PendingFeedback&, const PendingFeedback&) = default;

  Json toJson() const;
  // A date that is not a finite number of seconds a date can hold is DecodingError::dataCorrupted.
  static PendingFeedback fromJson(const Json& json);
};

// The outcome of one submission, as the feedback client hands it back. Not encoded.
struct FeedbackDelivery {
  // The service received the report.
  struct Received {
    Uuid requestId;
    FeedbackReceipt receipt;
    friend bool operator==(const Received&, const Received&) = default;
  };
  // The report is in the queue and will be retried.
  struct Queued {
    Uuid requestId;
    friend bool operator==(const Queued&, const Queued&) = default;
  };
  // The report was given up; `code` is the feedback client's short failure code.
  struct Failed {
    Uuid requestId;
    std::string code;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Received, Queued, Failed> outcome;

  const Uuid& requestId() const {
    return std::visit([](const auto& o) -> const Uuid& { return o.requestId; }, outcome);
  }

  friend bool operator==(const FeedbackDelivery&, const FeedbackDelivery&) = default;
};

}  // namespace beaconry
