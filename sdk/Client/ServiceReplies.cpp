// ServiceReplies: reading the service's receipts, enrolment answers and error answers.
#include "Client/ServiceReplies.h"

#include <system_error>

#include "Support/JsonRecord.h"

namespace beaconry {

// Parses the service's JSON answers into plain values. The decode functions let reading errors
// out, so one bad field fails the whole body, while failureCode tests each level itself and
// returns nothing instead. None of them is given the HTTP status.
std::vector<BatchResult> decodeReceipt(std::string_view body) {
  const Json json = parseJson(body);
  const RecordReader receipt(json, "Receipt");
  std::vector<BatchResult> results;
  for (const Json& entry : receipt.array("results")) {
    const RecordReader reader(entry, "Result");
    BatchResult result;
    result.index = reader.integer("index");
    const std::string status = reader.string("status");
    // Another word, such as "queued", leaves the default unknown and the entry is kept, so it does
    // not fail the receipt.
    if (status == "accepted")
      result.status = BatchResult::Status::accepted;
    else if (status == "duplicate")
      result.status = BatchResult::Status::duplicate;
    else if (status == "rejected")
      result.status = BatchResult::Status::rejected;
    result.uuid = reader.optionalUuid("uuid");
    results.push_back(result);
  }
  return results;
}

Enrolled decodeEnrolled(std::string_view body) {
  const Json json = parseJson(body);
  const RecordReader reader(json, "Enrolled");
  return {reader.uuid("installationId"), reader.string("credential"), reader.optionalBoolean("deviceBound")};
}

// The word is returned as it stands; deleteRemoteData compares it with "deleted".
std::string decodeDeleted(std::string_view body) {
  const Json json = parseJson(body);
  return RecordReader(json, "Deleted").string("status");
}

ExportPage decodeExportPage(std::string_view body) {
  const Json json = parseJson(body);
  const RecordReader reader(json, "ExportPage");
  return {reader.integer("schemaVersion"), reader.optionalString("nextCursor")};
}

// Both {"error": "busy"} and {"error": {"code": 7}} give nothing, since error must be an object
// and code a string.
std::optional<std::string> failureCode(std::string_view body) {
  try {
    const Json json = parseJson(body);
    if (!json.is_object()) return std::nullopt;
    const auto error = json.find("error");
    if (error == json.end() || !error->is_object()) return std::nullopt;
    const auto code = error->find("code");
    if (code == error->end() || !code->is_string()) return std::nullopt;
    return code->get<std::string>();
  } catch (const std::system_error&) {
    // A body that is not the service's error object has no code.
    return std::nullopt;
  }
}

}  // namespace beaconry
