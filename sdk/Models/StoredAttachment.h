// StoredAttachment: one attachment kept with a queued feedback report, as the queue file stores it.
#pragma once

#include <cstdint>
#include <string>

#include "Support/JsonType.h"
#include "Support/Uuid.h"

namespace beaconry {

// A plain value; equal when all six fields are equal. The attachment code fills it when it keeps a
// file for a report; this record only carries it to and from the queue file.
struct StoredAttachment {
  Uuid clientId;
  // The token the service gave for the upload.
  std::string proof;
  std::string filename;
  std::string mime;
  // Bytes.
  std::int64_t size = 0;
  // Hexadecimal SHA-256 digest of the content.
  std::string sha256;

  friend bool operator==(const StoredAttachment&, const StoredAttachment&) = default;

  // An object with the six field names as keys, the id as upper-case UUID text.
  Json toJson() const;
  // Requires all six keys with their JSON types and a canonical UUID (DecodingError otherwise); other
  // keys are ignored.
  static StoredAttachment fromJson(const Json& json);
};

}  // namespace beaconry
