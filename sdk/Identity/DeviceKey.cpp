// DeviceKey on OpenSSL 3: curve arithmetic through EC_GROUP/EC_POINT, keys and signatures through EVP.
#include "Identity/DeviceKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <memory>

#include "Models/RecordFields.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

constexpr auto deviceKeyFields = [](auto& field, auto& record) {
  field("storage", record.storage);
  field("blob", record.blob);
};

constexpr auto signingKeyBodyFields = [](auto& field, auto& record) {
  field("algorithm", record.algorithm);
  field("publicKey", record.publicKey);
  field("storage", record.storage);
};

constexpr std::size_t scalarSize = 32;
constexpr std::size_t uncompressedPointSize = 65;

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const noexcept { Free(p); }
};
using BigNumber = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using BigNumberContext = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

[[noreturn]] void unavailable(const char* detail) { raise(DeviceKeyError::unavailable, detail); }

template <class T>
T checked(T pointer, const char* detail) {
  if (!pointer) unavailable(detail);
  return pointer;
}

// P-256 and its two moduli, made once; the group is only read afterwards, which OpenSSL allows from
// any number of threads.
struct Curve {
  Group group;
  BigNumber p;                // the field prime
  const BIGNUM* n = nullptr;  // the group order

  Curve() {
    group.reset(checked(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), "P-256 group"));
    p.reset(checked(BN_new(), "bignum"));
    if (EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, nullptr) != 1) unavailable("P-256 curve");
    n = checked(EC_GROUP_get0_order(group.get()), "P-256 order");
  }

  static const Curve& shared() {
    static const Curve curve;
    return curve;
  }
};

// The public point d·G.
Point publicPoint(const Curve& curve, const BIGNUM* d, BN_CTX* ctx) {
  Point point(checked(EC_POINT_new(curve.group.get()), "point"));
  if (EC_POINT_mul(curve.group.get(), point.get(), d, nullptr, nullptr, ctx) != 1) unavailable("d·G");
  return point;
}

// The private scalar of a software key, refused unless 0 < d < n.
BigNumber scalarOf(const DeviceKey& key, const Curve& curve) {
  if (key.storage != DeviceKey::Storage::software) unavailable("hardware-held key");
  if (key.blob.size() != scalarSize) unavailable("blob is not 32 bytes");
  BigNumber d(checked(BN_bin2bn(key.blob.data(), static_cast<int>(key.blob.size()), nullptr), "bignum"));
  if (BN_is_zero(d.get()) || BN_cmp(d.get(), curve.n) >= 0) unavailable("scalar out of range");
  return d;
}

ByteVector encodePoint(const Curve& curve, const EC_POINT* point, BN_CTX* ctx) {
  ByteVector out(uncompressedPointSize);
  if (EC_POINT_point2oct(curve.group.get(), point, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(),
                         ctx) != out.size()) {
    unavailable("point encoding");
  }
  return out;
}

// The EVP key pair for a software key; the public half is computed from d rather than trusted from
// anywhere, since only d is stored.
Key rebuild(const DeviceKey& key) {
  const Curve& curve = Curve::shared();
  const BigNumberContext ctx(checked(BN_CTX_new(), "bignum context"));
  const BigNumber d = scalarOf(key, curve);
  const ByteVector point = encodePoint(curve, publicPoint(curve, d.get(), ctx.get()).get(), ctx.get());

  const ParamBuilder builder(checked(OSSL_PARAM_BLD_new(), "parameters"));
  if (OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_X9_62_prime256v1, 0) !=
          1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) !=
          1) {
    unavailable("parameters");
  }
  const Params params(checked(OSSL_PARAM_BLD_to_param(builder.get()), "parameters"));
  const KeyContext keyContext(checked(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), "key context"));
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata_init(keyContext.get()) != 1 ||
      EVP_PKEY_fromdata(keyContext.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    unavailable("key import");
  }
  return Key(raw);
}

}  // namespace

std::string_view storageToken(DeviceKey::Storage storage) noexcept { return rawValue(storage); }

DeviceKey DeviceKey::generate(bool /*preferSecureEnclave*/) {
  const Curve& curve = Curve::shared();
  const BigNumberContext ctx(checked(BN_CTX_new(), "bignum context"));
  BigNumber d(checked(BN_secure_new(), "bignum"));
  do {
    if (BN_priv_rand_range(d.get(), curve.n) != 1) unavailable("random scalar");
  } while (BN_is_zero(d.get()));

  // Of d and n − d, whose points are (x, y) and (x, p − y), keep the one with the smaller y: the
  // point is then named by x alone, which is what a compact representation relies on.
  const Point point = publicPoint(curve, d.get(), ctx.get());
  const BigNumber y(checked(BN_new(), "bignum"));
  const BigNumber otherY(checked(BN_new(), "bignum"));
  if (EC_POINT_get_affine_coordinates(curve.group.get(), point.get(), nullptr, y.get(), ctx.get()) != 1 ||
      BN_sub(otherY.get(), curve.p.get(), y.get()) != 1) {
    unavailable("point coordinates");
  }
  if (BN_cmp(y.get(), otherY.get()) > 0 && BN_sub(d.get(), curve.n, d.get()) != 1) unavailable("n − d");

  DeviceKey key;
  key.storage = Storage::software;
  key.blob.resize(scalarSize);
  if (BN_bn2binpad(d.get(), key.blob.data(), static_cast<int>(scalarSize)) != static_cast<int>(scalarSize)) {
    unavailable("scalar encoding");
  }
  return key;
}

ByteVector DeviceKey::publicSigningKey() const {
  const Curve& curve = Curve::shared();
  const BigNumberContext ctx(checked(BN_CTX_new(), "bignum context"));
  const BigNumber d = scalarOf(*this, curve);
  return encodePoint(curve, publicPoint(curve, d.get(), ctx.get()).get(), ctx.get());
}

std::string DeviceKey::publicKey() const {
  const Key key = rebuild(*this);
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key.get(), &der);
  if (length <= 0) unavailable("public key encoding");
  const std::string text = base64Encode({der, static_cast<std::size_t>(length)});
  OPENSSL_free(der);
  return text;
}

ByteVector DeviceKey::signature(std::span<const std::uint8_t> data) const {
  const Key key = rebuild(*this);
  const DigestContext ctx(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, data.data(), data.size()) != 1) {
    raise(DeviceKeyError::signingFailed, "signing set-up");
  }
  ByteVector out(length);
  if (EVP_DigestSign(ctx.get(), out.data(), &length, data.data(), data.size()) != 1) {
    raise(DeviceKeyError::signingFailed, "ECDSA");
  }
  out.resize(length);
  return out;
}

Json DeviceKey::toJson() const { return writeFields(*this, deviceKeyFields); }

DeviceKey DeviceKey::fromJson(const Json& json) {
  return readRecord<DeviceKey>(json, "DeviceKey", deviceKeyFields);
}

SigningKeyBody SigningKeyBody::of(const DeviceKey& key) {
  SigningKeyBody body;
  body.publicKey = key.publicKey();
  body.storage = std::string(storageToken(key.storage));
  return body;
}

Json SigningKeyBody::toJson() const { return writeFields(*this, signingKeyBodyFields); }

}  // namespace beaconry
