// Encodings and SHA-256 against published vectors, and the decoders' refusals.
#include "Support/Encoding.h"

#include <gtest/gtest.h>

namespace beaconry {
namespace {

// Checks the codecs with fixed bytes and their exact text, mostly in both directions, and then
// uses the encoders to compare digests. A decoder answers malformed text with an empty optional,
// so a refusal is tested as a value and not as an exception.
std::string text(const ByteVector& bytes) { return std::string(asText(bytes)); }

TEST(Encoding, Base64FollowsTheStandardVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(asBytes(plain)), encoded);
    const auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(text(*decoded), plain);
  }
}

TEST(Encoding, Base64DecodersRefuseMalformedText) {
  // The standard decoder insists on exact padding at the very end and takes neither whitespace nor
  // the URL alphabet.
  for (const char* bad :
       {"Zg", "Zg=", "Zg===", "Z===", "Zm9v\n", "Zm 9v", "Zm9-", "Zm9_", "=Zm9", "Zg==Zg=="}) {
    EXPECT_FALSE(base64Decode(bad)) << bad;
  }
  // A lone "Z" carries six bits, too few for a byte.
  for (const char* bad : {"Zm9+", "Zm9/", "Z", "Zg=", "Zg===", "Z=g="})
    EXPECT_FALSE(base64urlDecode(bad)) << bad;
}

TEST(Encoding, Base64urlUsesTheUrlAlphabetWithoutPadding) {
  // The first three bytes split into 62, 63, 62, 63, so both characters that differ between the
  // alphabets appear.
  const ByteVector bytes{0xFB, 0xFF, 0xBF, 0xFE};
  EXPECT_EQ(base64Encode(bytes), "+/+//g==");
  EXPECT_EQ(base64urlEncode(bytes), "-_-__g");
  EXPECT_EQ(base64urlDecode("-_-__g"), bytes);
  // Padding may be left out, but if present it must be complete.
  EXPECT_EQ(base64urlDecode("-_-__g=="), bytes);
}

TEST(Encoding, HexIsLowerCaseAndReadsEitherCase) {
  const ByteVector bytes{0x00, 0xAB, 0x7F, 0xFF};
  EXPECT_EQ(hexEncode(bytes), "00ab7fff");
  EXPECT_EQ(hexDecode("00AB7fFf"), bytes);
  for (const char* bad : {"0", "0g", "0x00", " 00"}) EXPECT_FALSE(hexDecode(bad)) << bad;
}

TEST(Encoding, Sha256MatchesPublishedDigests) {
  EXPECT_EQ(hexEncode(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(base64urlEncode(sha256("")), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
  // Fills 15'625 blocks of 64 bytes exactly, so the padding needs a block of its own.
  const std::string million(1'000'000, 'a');
  EXPECT_EQ(hexEncode(sha256(million)), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace beaconry
