// StoredAttachment: its JSON form.
#include "Models/StoredAttachment.h"

#include "Support/JsonRecord.h"

namespace beaconry {

// The keys are spelled out here and again in fromJson, which requires each one, so a key renamed
// on one side only makes attachments already written unreadable.
Json StoredAttachment::toJson() const {
  Json json = Json::object();
  json["clientId"] = clientId.text();
  json["proof"] = proof;
  json["filename"] = filename;
  json["mime"] = mime;
  json["size"] = size;
  json["sha256"] = sha256;
  return json;
}

StoredAttachment StoredAttachment::fromJson(const Json& json) {
  const RecordReader reader(json, "StoredAttachment");
  // A local that is dropped when a read throws, so no half-filled record gets out.
  StoredAttachment out;
  out.clientId = reader.uuid("clientId");
  out.proof = reader.string("proof");
  out.filename = reader.string("filename");
  out.mime = reader.string("mime");
  out.size = reader.integer("size");
  out.sha256 = reader.string("sha256");
  return out;
}

}  // namespace beaconry
