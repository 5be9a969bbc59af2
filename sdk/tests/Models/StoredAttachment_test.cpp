// StoredAttachment: the queue file's attachment record and what its decoder refuses.
#include "Models/StoredAttachment.h"

#include <gtest/gtest.h>

#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

// Attachment records are read from JSON, written back and compared, and then damaged one key at a
// time to see which error the decoder raises. The id is accepted in lower case but held and
// written in upper case, so the first text written differs from the text read. After that a
// further round trip changes nothing.
TEST(StoredAttachment, RoundTripsWithAnUpperCaseIdReadInEitherCase) {
  // The size is above the range of a 32-bit integer, signed 32-bit included, and must survive
  // unchanged. The unknown key "extra" is ignored on reading and absent when the record is
  // written.
  const char* stored =
      R"({"clientId":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","proof":"p-1","filename":"shot 1.png",)"
      R"("mime":"image/png","size":3000000000,"sha256":"ab01","extra":[1]})";
  const auto attachment = StoredAttachment::fromJson(parseJson(stored));
  EXPECT_EQ(attachment.clientId.text(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
  EXPECT_EQ(attachment.size, 3'000'000'000);
  EXPECT_EQ(dumpJson(attachment.toJson()),
            R"({"clientId":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","proof":"p-1","filename":"shot 1.png",)"
            R"("mime":"image/png","size":3000000000,"sha256":"ab01"})");
  EXPECT_EQ(StoredAttachment::fromJson(attachment.toJson()), attachment);
}

TEST(StoredAttachment, DecodingRefusesMissingKeysWrongTypesAndBadIds) {
  const std::string valid =
      R"({"clientId":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","proof":"p","filename":"f","mime":"m",)"
      R"("size":1,"sha256":"ab"})";
  struct Case {
    const char* key;
    const char* replacement;  // nullptr removes the key
    std::error_code expected;
  };
  // A missing key and a key holding null are different errors: keyNotFound and valueNotFound. A
  // text that is not a plain UUID, braces included, has the right type but bad content, so it is
  // dataCorrupted and not typeMismatch.
  const Case cases[] = {
      {"clientId", nullptr, DecodingError::keyNotFound},
      {"clientId", R"("not-a-uuid")", DecodingError::dataCorrupted},
      {"clientId", R"("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}")", DecodingError::dataCorrupted},
      {"proof", nullptr, DecodingError::keyNotFound},
      {"mime", "null", DecodingError::valueNotFound},
      {"size", "1.5", DecodingError::typeMismatch},
      {"size", R"("1")", DecodingError::typeMismatch},
      {"sha256", "7", DecodingError::typeMismatch},
  };
  for (const auto& c : cases) {
    // Parsing afresh for each case keeps one case's damage out of the next.
    Json json = parseJson(valid);
    if (c.replacement == nullptr) {
      json.erase(c.key);
    } else {
      json[c.key] = parseJson(c.replacement);
    }
    EXPECT_EQ(test::thrownCode([&] { StoredAttachment::fromJson(json); }), c.expected)
        << c.key << " = " << (c.replacement ? c.replacement : "(missing)");
  }
}

}  // namespace
}  // namespace beaconry
