// Fuzz target: bytes as an install receipt. Nothing may escape but a decoding error, and a receipt that
// reads comes back equal from its own file form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "ModelCatalog/ModelReceipt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using beaconry::ModelReceipt;
  ModelReceipt receipt;
  try {
    receipt = ModelReceipt::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::system_error&) {
    return 0;
  }
  if (!(ModelReceipt::decode(receipt.encode()) == receipt)) std::abort();
  return 0;
}
