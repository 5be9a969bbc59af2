// Feedback attachments: what the application hands over with a report, and the service's reference to
// an uploaded one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Models/AppContext.h"
#include "Models/StoredAttachment.h"
#include "Support/JsonType.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"

namespace beaconry {

// An immutable attachment the person has seen: reviewed diagnostics text or a screenshot re-encoded
// as a bare PNG. Lives only in memory until its report is queued.
class FeedbackAttachment {
 public:
  static constexpr std::size_t maximumTextBytes = 65'536;
  static constexpr std::size_t maximumImageBytes = 5'242'880;
  static constexpr std::uint64_t maximumPixels = 20'000'000;

  // The UTF-8 bytes of `text` as they are (not trimmed): 1 to 65,536 bytes, else
  // ClientError::invalidReport.
  static FeedbackAttachment text(std::string_view text, RandomSource& random = RandomSource::system());

  // A PNG or JPEG of at most 5,242,880 bytes and 20,000,000 pixels, decoded and written anew as PNG
  // without any of the source's metadata (no orientation applied); the input bytes are never kept.
  // Anything else, damaged data, or a re-encoding over 5,242,880 bytes: ClientError::invalidReport.
  // Seconds of work for a large image: keep it off any thread that must stay responsive.
  static FeedbackAttachment imageData(std::span<const std::uint8_t> data,
                                      RandomSource& random = RandomSource::system());

  // The context as pretty-printed JSON, keys sorted and one member per line, as a text attachment.
  static FeedbackAttachment diagnostics(const AppContext& context,
                                        RandomSource& random = RandomSource::system());

  const Uuid& id() const noexcept { return id_; }
  const std::string& filename() const noexcept { return filename_; }
  const std::string& mime() const noexcept { return mime_; }
  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

  // The record kept with a queued report: a fresh 32-byte proof (64 lower-case hex digits) and the
  // bytes' SHA-256. Throws ClientError::storageUnavailable when `random` has no bytes.
  StoredAttachment stored(RandomSource& random = RandomSource::system()) const;

 private:
  FeedbackAttachment(Uuid id, std::string filename, std::string mime, std::vector<std::uint8_t> bytes)
      : id_(id), filename_(std::move(filename)), mime_(std::move(mime)), bytes_(std::move(bytes)) {}

  Uuid id_;
  std::string filename_;
  std::string mime_;
  std::vector<std::uint8_t> bytes_;
};

// What an upload returns and the report carries in place of the bytes.
struct AttachmentReference {
  Uuid id;
  std::string proof;

  friend bool operator==(const AttachmentReference&, const AttachmentReference&) = default;

  // {"id": upper-case UUID text, "proof": text}.
  Json toJson() const;
  // Both keys required; the id in either case (DecodingError otherwise).
  static AttachmentReference fromJson(const Json& json);
};

}  // namespace beaconry
