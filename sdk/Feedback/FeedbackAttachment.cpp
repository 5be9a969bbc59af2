// Feedback attachments: the three ways of making one, the stored record and the upload reference.
#include "Feedback/FeedbackAttachment.h"

#include <nlohmann/json.hpp>

#include "Feedback/ImageCodec.h"
#include "Models/RecordFields.h"
#include "Support/Encoding.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

// Makes attachments from text, image bytes or an app context, and derives the record under which
// one is stored. Input that breaks a limit raises ClientError::invalidReport before an attachment
// exists. Images are decoded and written anew as PNG, so the bytes given are not the bytes kept,
// and diagnostics pass through the text maker and share its limit. One field list serves both
// directions of the reference's JSON.
constexpr auto attachmentReferenceFields = [](auto& field, auto& record) {
  field("id", record.id);
  field("proof", record.proof);
};

}  // namespace

FeedbackAttachment FeedbackAttachment::text(std::string_view text, RandomSource& random) {
  // The limit counts bytes, not characters: "é" in UTF-8 uses two.
  if (text.empty() || text.size() > maximumTextBytes) {
    raise(ClientError::invalidReport, "attachment text must have 1 to 65,536 bytes");
  }
  const auto bytes = asBytes(text);
  return {Uuid::random(random), "reviewed-diagnostics.txt", "text/plain", {bytes.begin(), bytes.end()}};
}

FeedbackAttachment FeedbackAttachment::imageData(std::span<const std::uint8_t> data, RandomSource& random) {
  if (data.size() > maximumImageBytes) raise(ClientError::invalidReport, "image over 5,242,880 bytes");
  if (!imageTypeOf(data)) raise(ClientError::invalidReport, "not a PNG or JPEG image");
  // The callback judges the dimensions, and a false answer refuses the image.
  auto image = decodeImage(data, [](std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying: 65,536 by 65,536 would wrap to 0 in 32 bits and pass the limit.
    return std::uint64_t{width} * height <= maximumPixels;
  });
  if (!image) raise(ClientError::invalidReport, "image refused or not decodable");
  // The limit applies again to the output, because a small JPEG can grow well beyond it as a PNG.
  auto png = encodePng(*image, maximumImageBytes);
  if (!png) raise(ClientError::invalidReport, "image cannot be written as PNG within 5,242,880 bytes");
  return {Uuid::random(random), "reviewed-screenshot.png", "image/png", std::move(*png)};
}

FeedbackAttachment FeedbackAttachment::diagnostics(const AppContext& context, RandomSource& random) {
  // nlohmann's plain json keeps objects sorted by key; bytes that are not UTF-8 become U+FFFD.
  nlohmann::json sorted = nlohmann::json::object();
  const Json fields = context.toJson();
  // Each context field has to be a JSON string; get throws for another type.
  for (const auto& [key, value] : fields.items()) sorted[key] = value.get<std::string>();
  return text(sorted.dump(2, ' ', false, nlohmann::json::error_handler_t::replace), random);
}

StoredAttachment FeedbackAttachment::stored(RandomSource& random) const {
  // The proof comes first: without secure random bytes no record is made.
  const auto proof = random.bytes(32);
  StoredAttachment record;
  record.clientId = id_;
  // 32 random bytes become 64 hex digits, which AttachmentSender later sends as the bearer token.
  record.proof = hexEncode(proof);
  record.filename = filename_;
  record.mime = mime_;
  record.size = static_cast<std::int64_t>(bytes_.size());
  const auto digest = sha256(bytes_);
  // Size and digest describe the same bytes_, and AttachmentSender compares the file with both
  // before uploading.
  record.sha256 = hexEncode(digest);
  return record;
}

Json AttachmentReference::toJson() const { return writeFields(*this, attachmentReferenceFields); }

AttachmentReference AttachmentReference::fromJson(const Json& json) {
  return readRecord<AttachmentReference>(json, "AttachmentReference", attachmentReferenceFields);
}

}  // namespace beaconry
