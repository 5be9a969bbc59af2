// Feedback records: the report's rules, unlinking, and the JSON of every record.
#include "Models/FeedbackRecords.h"

#include "Models/EventRules.h"
#include "Models/RecordFields.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

// Each field list is generic over the record, so the same list serves writeFields on a const
// record and readFields on a mutable one. A field added here is both written and read, and the
// keys cannot drift apart.
constexpr auto linkFields = [](auto& field, auto& record) {
  field("distinctId", record.distinctId);
  field("sessionId", record.sessionId);
};

// The link is stored flat as two optional fields, not as a nested object; a new member of the
// report must be added here or it is lost on encoding.
constexpr auto reportFields = [](auto& field, auto& record) {
  field("schemaVersion", record.schemaVersion);
  field("requestId", record.requestId);
  field("category", record.category);
  field("message", record.message);
  field("contact", record.contact);
  field("context", record.context);
  field("distinctId", record.distinctId);
  field("sessionId", record.sessionId);
};

constexpr auto receiptFields = [](auto& field, auto& record) {
  field("receiptId", record.receiptId);
  field("receivedAt", record.receivedAt);
  field("status", record.status);
};

constexpr auto pendingFields = [](auto& field, auto& record) {
  field("report", record.report);
  field("queuedAt", record.queuedAt);
  field("attempts", record.attempts);
  field("nextAttemptAt", record.nextAttemptAt);
  field("failureCode", record.failureCode);
  field("attachments", record.attachments);
};

// Decoding fills every field; the blank's values are never seen.
AppContext blankContext() { return AppContext({}, {}, {}, {}); }

}  // namespace

FeedbackLink::FeedbackLink(std::string distinctId, std::optional<Uuid> sessionId)
    : distinctId(std::move(distinctId)), sessionId(sessionId) {
  // The parameter of the same name has already been moved from, so the check must go through
  // this-> to see the stored id.
  if (!EventRules::legalDistinctId(this->distinctId))
    raise(ClientError::invalidReport, "illegal distinct id");
}

Json FeedbackLink::toJson() const { return writeFields(*this, linkFields); }

FeedbackLink FeedbackLink::fromJson(const Json& json) {
  // The private default constructor skips the legality check, so a decoded link can hold an id
  // that the public constructor would refuse.
  FeedbackLink link;
  readFields(json, "FeedbackLink", linkFields, link);
  return link;
}

FeedbackReport::FeedbackReport(Uuid requestId, Category category, std::string_view message,
                               std::optional<std::string> contact, AppContext context,
                               const std::optional<FeedbackLink>& link)
    : schemaVersion(link ? 2 : 1),
      requestId(requestId),
      category(category),
      message(trimWhiteSpace(message)),
      context(std::move(context)) {
  // From here on this->message is the trimmed text, while plain message would be the caller's
  // untrimmed parameter. Measuring the trimmed text means that 6,000 units followed by a line
  // break still pass.
  if (this->message.empty()) raise(ClientError::invalidReport, "empty feedback message");
  if (utf16Length(this->message) > maximumMessageUnits)
    raise(ClientError::invalidReport, "feedback message too long");
  if (contact && contact->size() > maximumContactBytes) raise(ClientError::invalidReport, "contact too long");
  // An empty contact leaves the member absent. The move comes after the length check, which still
  // needs the parameter.
  if (contact && !contact->empty()) this->contact = std::move(contact);
  // Both values are copied as they stand; the distinct id is not checked again, so an illegal one
  // from a decoded link would be carried over.
  if (link) {
    distinctId = link->distinctId;
    sessionId = link->sessionId;
  }
}

FeedbackReport::FeedbackReport(AppContext context) : context(std::move(context)) {}

FeedbackReport FeedbackReport::unlinked() const {
  if (!isLinked()) return *this;
  try {
    // Leaving out the link argument makes the constructor set schema 1 and leave both distinctId
    // and sessionId absent, while the request id is kept, so it remains the same report to the
    // service.
    return FeedbackReport(requestId, category, message, contact, context);
  } catch (const std::system_error&) {
    // Only a decoded report can break the rules; forgetting the link must not lose it.
    return *this;
  }
}

Json FeedbackReport::toJson() const { return writeFields(*this, reportFields); }

FeedbackReport FeedbackReport::fromJson(const Json& json) {
  FeedbackReport report(blankContext());
  readFields(json, "FeedbackReport", reportFields, report);
  return report;
}

Json FeedbackReceipt::toJson() const { return writeFields(*this, receiptFields); }

FeedbackReceipt FeedbackReceipt::fromJson(const Json& json) {
  return readRecord<FeedbackReceipt>(json, "FeedbackReceipt", receiptFields);
}

Json PendingFeedback::toJson() const { return writeFields(*this, pendingFields); }

PendingFeedback PendingFeedback::fromJson(const Json& json) {
  // The report has no public default constructor, so a blank one is built through the private
  // constructor, which PendingFeedback reaches as a friend. The two optionals start absent and
  // stay so when their keys are missing.
  PendingFeedback entry{FeedbackReport(blankContext()), {}, 0, {}, std::nullopt, std::nullopt};
  readFields(json, "PendingFeedback", pendingFields, entry);
  return entry;
}

}  // namespace beaconry
