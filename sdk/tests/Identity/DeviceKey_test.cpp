// DeviceKey: generated keys, the public key's DER form, signatures, keys that cannot be rebuilt, JSON.
#include "Identity/DeviceKey.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <set>

#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

// The SubjectPublicKeyInfo head of every uncompressed P-256 key: id-ecPublicKey, prime256v1, a
// 66-byte bit string whose point follows.
constexpr std::string_view spkiHead = "3059301306072a8648ce3d020106082a8648ce3d030107034200";
// The P-256 field prime p. Mirrored points share x and have y and p - y, so comparing 2y with p
// tells which of the two a key names.
constexpr std::string_view fieldPrime = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
// The order n of the base point. Usable private scalars run from 1 to n - 1, so n itself is the
// first one too large.
constexpr std::string_view groupOrder = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
// The base point G, which d = 1 names.
constexpr std::string_view baseX = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
// This y starts with 4f, below half of p (7fff...), so the base point already has the smaller y
// and its mirror image, from n - 1, has the larger.
constexpr std::string_view baseY = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

// The decoded scalar is taken without a check, so the argument must be well-formed hex.
DeviceKey softwareKey(std::string_view hexScalar) {
  return {DeviceKey::Storage::software, *hexDecode(hexScalar)};
}

// True when the signature verifies over `data` with the key named by `spkiBase64`, parsed by OpenSSL
// from the DER alone.
bool verifies(const std::string& spkiBase64, std::span<const std::uint8_t> signature, std::string_view data) {
  const auto der = base64Decode(spkiBase64);
  if (!der) return false;
  // d2i_PUBKEY moves the pointer it is given past what it parsed, so it gets a copy and not the
  // buffer's own.
  const unsigned char* cursor = der->data();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &cursor, long(der->size())),
                                                          &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // A key that did not parse is null and ends the chain before OpenSSL uses it. The calls are
  // compared with 1 because a failure can also be a negative number, which would count as true.
  // OpenSSL expects the ECDSA signature in its DER form.
  return key && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

// 2y < p, that is y <= p - y for the odd prime p.
bool hasSmallerY(const ByteVector& point) {
  // The point is 65 bytes: the 04 prefix, 32 bytes of x, then y from offset 1 + 32 = 33.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> y(BN_bin2bn(point.data() + 33, 32, nullptr), &BN_free);
  // It must start as null: BN_hex2bn then allocates the number, which is freed by hand below.
  BIGNUM* p = nullptr;
  BN_hex2bn(&p, std::string(fieldPrime).c_str());
  BN_lshift1(y.get(), y.get());
  const bool smaller = BN_cmp(y.get(), p) < 0;
  BN_free(p);
  return smaller;
}

TEST(DeviceKey, TheScalarOneNamesTheBasePointInEveryPublicForm) {
  const DeviceKey key = softwareKey("0000000000000000000000000000000000000000000000000000000000000001");
  // 04 marks an uncompressed point, with both coordinates written out in full.
  EXPECT_EQ(hexEncode(key.publicSigningKey()), "04" + std::string(baseX) + std::string(baseY));
  const std::string text = key.publicKey();
  // The DER form is a 26-byte head and a 65-byte point, 91 bytes, and base64 turns these into 31
  // groups of 4 characters, 124 in all.
  EXPECT_EQ(text.size(), 124u);
  EXPECT_EQ(hexEncode(*base64Decode(text)),
            std::string(spkiHead) + "04" + std::string(baseX) + std::string(baseY));
  EXPECT_EQ(SigningKeyBody::of(key).toJson().dump(),
            "{\"algorithm\":\"ecdsa-p256-sha256\",\"publicKey\":\"" + text + "\",\"storage\":\"software\"}");
}

TEST(DeviceKey, GeneratedKeysAreSoftwareScalarsWithTheSmallerYAndSignVerifiably) {
  // The check can fail: n − 1 names the base point mirrored, whose y is the larger one.
  ASSERT_FALSE(hasSmallerY(
      softwareKey("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550").publicSigningKey()));
  // Collects the scalars so that a repeated one shows as a smaller set at the end.
  std::set<ByteVector> blobs;
  // Without a choice of the smaller y about half of all keys would fail the check, so 200 passes
  // in a row cannot be luck. The argument of generate alternates, and either way a software key
  // must come out.
  for (int i = 0; i < 200; ++i) {
    const DeviceKey key = DeviceKey::generate(i % 2 == 0);
    ASSERT_EQ(key.storage, DeviceKey::Storage::software);
    ASSERT_EQ(key.blob.size(), 32u);
    blobs.insert(key.blob);
    const ByteVector point = key.publicSigningKey();
    ASSERT_TRUE(hasSmallerY(point)) << hexEncode(key.blob);
    const std::string spki = key.publicKey();
    const auto der = base64Decode(spki);
    ASSERT_TRUE(der);
    ASSERT_EQ(der->size(), 91u);
    // Skips the 26-byte head, so the rest has to be the same point that publicSigningKey gives.
    EXPECT_EQ(ByteVector(der->begin() + 26, der->end()), point);
    if (i < 10) {
      const ByteVector signature = key.signature(asBytes("signed text"));
      EXPECT_TRUE(verifies(spki, signature, "signed text"));
      // One character more must break the signature; otherwise verifies could be answering true to
      // everything.
      EXPECT_FALSE(verifies(spki, signature, "signed text."));
    }
  }
  EXPECT_EQ(blobs.size(), 200u);
}

TEST(DeviceKey, BlobsThatNameNoKeyAreUnavailableForEveryUse) {
  // A valid scalar, used for the hardware-held case so that its refusal can come only from the
  // storage kind and not from the blob.
  const std::string nMinusOne = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550";
  // The 31 and 33 bytes of 01 are wrong in length alone, as 32 such bytes would be a scalar below
  // n. Zero, n and all ones have the right length but lie outside 1 to n - 1.
  const struct {
    const char* name;
    DeviceKey key;
  } cases[] = {
      {"empty", {DeviceKey::Storage::software, {}}},
      {"31 bytes", {DeviceKey::Storage::software, ByteVector(31, 1)}},
      {"33 bytes", {DeviceKey::Storage::software, ByteVector(33, 1)}},
      {"zero", {DeviceKey::Storage::software, ByteVector(32, 0)}},
      {"the order n", softwareKey(groupOrder)},
      {"all ones", {DeviceKey::Storage::software, ByteVector(32, 0xff)}},
      {"a hardware-held key", {DeviceKey::Storage::secureEnclave, *hexDecode(nMinusOne)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Building a key from such a blob does not throw; each use does, and with the same code.
    const std::error_code unavailable = DeviceKeyError::unavailable;
    EXPECT_EQ(test::thrownCode([&] { c.key.publicSigningKey(); }), unavailable);
    EXPECT_EQ(test::thrownCode([&] { c.key.publicKey(); }), unavailable);
    EXPECT_EQ(test::thrownCode([&] { c.key.signature(asBytes("x")); }), unavailable);
    EXPECT_EQ(test::thrownCode([&] { SigningKeyBody::of(c.key); }), unavailable);
  }
  // The largest scalar still names a key: n − 1 is −1, the base point mirrored.
  EXPECT_EQ(hexEncode(softwareKey(nMinusOne).publicSigningKey()).substr(2, 64), baseX);
}

TEST(DeviceKey, JsonKeepsBothStoragesAndRefusesOtherTokens) {
  const DeviceKey software = DeviceKey::generate();
  EXPECT_EQ(software.toJson().dump(),
            "{\"storage\":\"software\",\"blob\":\"" + base64Encode(software.blob) + "\"}");
  EXPECT_EQ(DeviceKey::fromJson(software.toJson()), software);
  // Four bytes are no usable scalar, yet they decode: reading JSON does not check that the blob
  // names a key. AQID+g== stands for 1, 2, 3 and 250, and the members may come in either order.
  const DeviceKey hardware{DeviceKey::Storage::secureEnclave, ByteVector{1, 2, 3, 250}};
  EXPECT_EQ(DeviceKey::fromJson(parseJson("{\"blob\":\"AQID+g==\",\"storage\":\"secure-enclave\"}")),
            hardware);

  // Storage tokens must match exactly, including case. The blob must be padded standard base64, so
  // "AQI" (three characters) and the URL alphabet's - and _ are corrupt data. A missing member and
  // one of the wrong type each have their own error.
  const struct {
    const char* json;
    DecodingError error;
  } bad[] = {
      {R"({"storage":"hardware","blob":"AQID"})", DecodingError::dataCorrupted},
      {R"({"storage":"Software","blob":"AQID"})", DecodingError::dataCorrupted},
      {R"({"storage":"software","blob":"AQI"})", DecodingError::dataCorrupted},
      {R"({"storage":"software","blob":"AQ-_"})", DecodingError::dataCorrupted},
      {R"({"blob":"AQID"})", DecodingError::keyNotFound},
      {R"({"storage":"software"})", DecodingError::keyNotFound},
      {R"({"storage":"software","blob":[1]})", DecodingError::typeMismatch},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(test::thrownCode([&] { DeviceKey::fromJson(parseJson(c.json)); }), std::error_code(c.error))
        << c.json;
  }
}

}  // namespace
}  // namespace beaconry
