// Feedback records: the report's rules, unlinking, and the JSON of every record.
#include "Models/FeedbackRecords.h"

#include "Models/EventRules.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

void setUuid(Json& json, const char* key, const std::optional<Uuid>& uuid) {
  if (uuid) json[key] = uuid->text();
}

Json dateJson(Date date) { return referenceSeconds(date); }

Date dateField(const RecordReader& reader, std::string_view key) {
  const auto date = dateFromReferenceSeconds(reader.number(key));
  if (!date) reader.fail(DecodingError::dataCorrupted, key, "not a storable date");
  return *date;
}

}  // namespace

FeedbackLink::FeedbackLink(std::string distinctId, std::optional<Uuid> sessionId)
    : distinctId(std::move(distinctId)), sessionId(sessionId) {
  if (!EventRules::legalDistinctId(this->distinctId))
    raise(ClientError::invalidReport, "illegal distinct id");
}

Json FeedbackLink::toJson() const {
  Json json = Json::object();
  json["distinctId"] = distinctId;
  setUuid(json, "sessionId", sessionId);
  return json;
}

FeedbackLink FeedbackLink::fromJson(const Json& json) {
  const RecordReader reader(json, "FeedbackLink");
  FeedbackLink link;
  link.distinctId = reader.string("distinctId");
  link.sessionId = reader.optionalUuid("sessionId");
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
  if (this->message.empty()) raise(ClientError::invalidReport, "empty feedback message");
  if (utf16Length(this->message) > maximumMessageUnits)
    raise(ClientError::invalidReport, "feedback message too long");
  if (contact && contact->size() > maximumContactBytes) raise(ClientError::invalidReport, "contact too long");
  if (contact && !contact->empty()) this->contact = std::move(contact);
  if (link) {
    distinctId = link->distinctId;
    sessionId = link->sessionId;
  }
}

FeedbackReport::FeedbackReport(AppContext context) : context(std::move(context)) {}

FeedbackReport FeedbackReport::unlinked() const {
  if (!isLinked()) return *this;
  try {
    return FeedbackReport(requestId, category, message, contact, context);
  } catch (const std::system_error&) {
    // Only a decoded report can break the rules; forgetting the link must not lose it.
    return *this;
  }
}

Json FeedbackReport::toJson() const {
  Json json = Json::object();
  json["schemaVersion"] = schemaVersion;
  json["requestId"] = requestId.text();
  json["category"] = rawValue(category);
  json["message"] = message;
  setOptional(json, "contact", contact);
  json["context"] = context.toJson();
  setOptional(json, "distinctId", distinctId);
  setUuid(json, "sessionId", sessionId);
  return json;
}

FeedbackReport FeedbackReport::fromJson(const Json& json) {
  const RecordReader reader(json, "FeedbackReport");
  // Read in field order so that the first fault found is the first in the record.
  const auto version = reader.integer("schemaVersion");
  const auto request = reader.uuid("requestId");
  const auto kind = rawValueFromJson<Category>(reader.value("category"));
  auto text = reader.string("message");
  auto contact = reader.optionalString("contact");
  FeedbackReport report(AppContext::fromJson(reader.object("context")));
  report.schemaVersion = version;
  report.requestId = request;
  report.category = kind;
  report.message = std::move(text);
  report.contact = std::move(contact);
  report.distinctId = reader.optionalString("distinctId");
  report.sessionId = reader.optionalUuid("sessionId");
  return report;
}

Json FeedbackReceipt::toJson() const {
  Json json = Json::object();
  json["receiptId"] = receiptId.text();
  json["receivedAt"] = receivedAt;
  json["status"] = rawValue(status);
  return json;
}

FeedbackReceipt FeedbackReceipt::fromJson(const Json& json) {
  const RecordReader reader(json, "FeedbackReceipt");
  FeedbackReceipt receipt;
  receipt.receiptId = reader.uuid("receiptId");
  receipt.receivedAt = reader.string("receivedAt");
  receipt.status = rawValueFromJson<Status>(reader.value("status"));
  return receipt;
}

Json PendingFeedback::toJson() const {
  Json json = Json::object();
  json["report"] = report.toJson();
  json["queuedAt"] = dateJson(queuedAt);
  json["attempts"] = attempts;
  json["nextAttemptAt"] = dateJson(nextAttemptAt);
  setOptional(json, "failureCode", failureCode);
  if (attachments) {
    Json list = Json::array();
    for (const auto& attachment : *attachments) list.push_back(attachment.toJson());
    json["attachments"] = std::move(list);
  }
  return json;
}

PendingFeedback PendingFeedback::fromJson(const Json& json) {
  const RecordReader reader(json, "PendingFeedback");
  PendingFeedback entry{
      .report = FeedbackReport::fromJson(reader.object("report")),
      .queuedAt = dateField(reader, "queuedAt"),
      .attempts = reader.integer("attempts"),
      .nextAttemptAt = dateField(reader, "nextAttemptAt"),
      .failureCode = reader.optionalString("failureCode"),
      .attachments = std::nullopt,
  };
  if (const Json* list = reader.optionalArray("attachments")) {
    std::vector<StoredAttachment> attachments;
    attachments.reserve(list->size());
    for (const auto& attachment : *list) attachments.push_back(StoredAttachment::fromJson(attachment));
    entry.attachments = std::move(attachments);
  }
  return entry;
}

}  // namespace beaconry
