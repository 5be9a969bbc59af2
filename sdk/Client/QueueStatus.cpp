// QueueStatus: its JSON form.
#include "Client/QueueStatus.h"

#include "Support/JsonRecord.h"

namespace beaconry {

// Writes the four queue counters to a JSON object and reads them back under the same key names, so
// a key changed in one method must be changed in the other.
Json QueueStatus::toJson() const {
  Json json = Json::object();
  json["pending"] = pending;
  json["expired"] = expired;
  json["dropped"] = dropped;
  json["rejected"] = rejected;
  return json;
}

QueueStatus QueueStatus::fromJson(const Json& json) {
  const RecordReader reader(json, "QueueStatus");
  QueueStatus out;
  out.pending = reader.integer("pending");
  out.expired = reader.integer("expired");
  out.dropped = reader.integer("dropped");
  out.rejected = reader.integer("rejected");
  return out;
}

}  // namespace beaconry
