// StoredAttachment: its JSON form.
#include "Models/StoredAttachment.h"

#include "Models/RecordFields.h"

namespace beaconry {
namespace {

constexpr auto storedAttachmentFields = [](auto& field, auto& record) {
  field("clientId", record.clientId);
  field("proof", record.proof);
  field("filename", record.filename);
  field("mime", record.mime);
  field("size", record.size);
  field("sha256", record.sha256);
};

}  // namespace

Json StoredAttachment::toJson() const { return writeFields(*this, storedAttachmentFields); }

StoredAttachment StoredAttachment::fromJson(const Json& json) {
  return readRecord<StoredAttachment>(json, "StoredAttachment", storedAttachmentFields);
}

}  // namespace beaconry
