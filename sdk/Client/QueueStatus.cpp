// QueueStatus: its JSON form.
#include "Client/QueueStatus.h"

#include "Models/RecordFields.h"

namespace beaconry {
namespace {

constexpr auto queueStatusFields = [](auto& field, auto& record) {
  field("pending", record.pending);
  field("expired", record.expired);
  field("dropped", record.dropped);
  field("rejected", record.rejected);
};

}  // namespace

Json QueueStatus::toJson() const { return writeFields(*this, queueStatusFields); }

QueueStatus QueueStatus::fromJson(const Json& json) {
  return readRecord<QueueStatus>(json, "QueueStatus", queueStatusFields);
}

}  // namespace beaconry
