// InstallationIdentity: new identities, and the JSON form with and without its optional keys.
#include "Identity/InstallationIdentity.h"

#include <gtest/gtest.h>

#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

// Two identities are made so that a fixed id or secret would show up as equal values.
TEST(InstallationIdentity, NewIdentitiesHaveA64DigitSecretAndNothingElse) {
  const auto a = InstallationIdentity::make();
  const auto b = InstallationIdentity::make();
  ASSERT_EQ(a.enrollmentSecret.size(), 64u);
  // Upper-case digits fail as well, because the set lists only lower-case ones.
  EXPECT_EQ(a.enrollmentSecret.find_first_not_of("0123456789abcdef"), std::string::npos)
      << a.enrollmentSecret;
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.enrollmentSecret, b.enrollmentSecret);
  // The optionals are tested for presence, so even a bound flag that is present but false would
  // fail here.
  EXPECT_FALSE(a.credential || a.signingKey || a.bound);
  // Comparing the whole dump pins the key order and shows that unset fields are left out and not
  // written as null.
  EXPECT_EQ(a.toJson().dump(),
            R"({"id":")" + a.id.text() + R"(","enrollmentSecret":")" + a.enrollmentSecret + "\"}");
}

TEST(InstallationIdentity, ARandomSourceWithoutBytesGivesStorageUnavailable) {
  // The source is told to fail before make draws from it, so no identity with a missing or partial
  // secret may come back.
  SeededRandomSource random(1);
  random.setFailing(true);
  EXPECT_EQ(test::thrownCode([&] { InstallationIdentity::make(random); }), ClientError::storageUnavailable);
}

TEST(InstallationIdentity, JsonRoundTripsAndReadsWhatOlderWritersLeftOut) {
  InstallationIdentity full = InstallationIdentity::make();
  full.credential = "bearer-1";
  full.signingKey = DeviceKey::generate();
  full.bound = true;
  EXPECT_EQ(InstallationIdentity::fromJson(parseJson(dumpJson(full.toJson()))), full);

  // The unknown key "future" must be ignored, and the lower-case id comes back in upper case.
  const auto minimal = InstallationIdentity::fromJson(
      parseJson(R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","enrollmentSecret":"s","future":[1,2]})"));
  EXPECT_EQ(minimal.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_FALSE(minimal.credential || minimal.signingKey || minimal.bound);
  EXPECT_FALSE(minimal.isBound());

  // A stored false stays distinct from a missing flag, yet isBound() is false for both.
  const auto notBound = InstallationIdentity::fromJson(
      parseJson(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enrollmentSecret":"s","bound":false})"));
  EXPECT_EQ(notBound.bound, false);
  EXPECT_FALSE(notBound.isBound());

  // Each input has one defect, so the expected code points to one rule: a missing required key, a
  // value that cannot be decoded, or a wrong JSON type, at the top level too.
  const struct {
    const char* json;
    DecodingError error;
  } bad[] = {
      {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", DecodingError::keyNotFound},
      {R"({"enrollmentSecret":"s"})", DecodingError::keyNotFound},
      {R"({"id":"not-a-uuid","enrollmentSecret":"s"})", DecodingError::dataCorrupted},
      {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enrollmentSecret":"s","bound":"yes"})",
       DecodingError::typeMismatch},
      {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enrollmentSecret":"s",)"
       R"("signingKey":{"storage":"tpm","blob":""}})",
       DecodingError::dataCorrupted},
      {"[]", DecodingError::typeMismatch},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(test::thrownCode([&] { InstallationIdentity::fromJson(parseJson(c.json)); }),
              std::error_code(c.error))
        << c.json;
  }
}

}  // namespace
}  // namespace beaconry
