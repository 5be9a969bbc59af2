// Fuzz target: one property value decoded from JSON text, encoded and decoded again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "Models/BeaconryValue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  beaconry::BeaconryValue value;
  try {
    value = beaconry::BeaconryValue::decode(text);
  } catch (const std::system_error&) {
    return 0;  // refused input is fine; anything else escaping is a fault
  }
  // Decoded values never hold a non-finite number or ill-formed text, so they always encode, and the
  // encoding decodes to the same value of the same cases.
  const std::string encoded = value.encode();
  if (!(beaconry::BeaconryValue::decode(encoded) == value)) std::abort();
  if (beaconry::BeaconryValue::decode(encoded).encode() != encoded) std::abort();
  return 0;
}
