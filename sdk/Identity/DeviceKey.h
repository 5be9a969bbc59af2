// DeviceKey: the installation's P-256 signing key in its stored form, and its public description.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Models/RawValue.h"
#include "Support/Encoding.h"
#include "Support/JsonType.h"

namespace beaconry {

// A plain value; equal when both fields are equal. Holds no OpenSSL state: the key is rebuilt from
// the blob for each use, so values copy freely and may be used from any thread.
struct DeviceKey {
  // Where the private key lives. Only software keys are made here; a hardware-held key (from another
  // platform's store) is kept as read but can never be rebuilt.
  enum class Storage { secureEnclave, software };

  Storage storage = Storage::software;
  // software: the private scalar d in 32 big-endian bytes. secureEnclave: opaque to this system.
  ByteVector blob;

  friend bool operator==(const DeviceKey&, const DeviceKey&) = default;

  // A new software key whose public point has the smaller of the two possible y coordinates
  // (y <= p - y), so the point is fully named by its x coordinate. The preference for a hardware key
  // is accepted and has nothing to act on. Throws DeviceKeyError::unavailable only when the crypto
  // library itself fails (out of memory).
  static DeviceKey generate(bool preferSecureEnclave = false);

  // The public point in its uncompressed form (0x04, x, y: 65 bytes). Throws
  // DeviceKeyError::unavailable when the key cannot be rebuilt: a hardware-held key, a blob that is
  // not 32 bytes, or a scalar outside 0 < d < n.
  ByteVector publicSigningKey() const;
  // Standard base64 (with padding) of the 91-byte DER SubjectPublicKeyInfo of the public point.
  // Throws like publicSigningKey.
  std::string publicKey() const;
  // DER-encoded ECDSA signature (SEQUENCE of r and s) over the SHA-256 digest of `data`. Throws
  // DeviceKeyError::unavailable like publicSigningKey, DeviceKeyError::signingFailed when the crypto
  // library fails to sign.
  ByteVector signature(std::span<const std::uint8_t> data) const;

  // {"storage": token, "blob": standard base64}.
  Json toJson() const;
  // Requires both keys. A storage token other than "secure-enclave" and "software", or a blob that is
  // not standard base64, is DecodingError::dataCorrupted. The blob's length is not checked here: a
  // wrong one shows as DeviceKeyError::unavailable when the key is used.
  static DeviceKey fromJson(const Json& json);
};

template <>
struct RawValues<DeviceKey::Storage> {
  static constexpr std::pair<DeviceKey::Storage, std::string_view> table[] = {
      {DeviceKey::Storage::secureEnclave, "secure-enclave"},
      {DeviceKey::Storage::software, "software"},
  };
};

// "secure-enclave" or "software".
std::string_view storageToken(DeviceKey::Storage storage) noexcept;

// The public description of a device key as enrolment and binding send it.
struct SigningKeyBody {
  std::string algorithm = "ecdsa-p256-sha256";
  std::string publicKey;
  std::string storage;

  friend bool operator==(const SigningKeyBody&, const SigningKeyBody&) = default;

  // Throws like DeviceKey::publicKey.
  static SigningKeyBody of(const DeviceKey& key);
  // {"algorithm", "publicKey", "storage"} in that order.
  Json toJson() const;
};

}  // namespace beaconry
