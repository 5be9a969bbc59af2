// Fuzz target: the export receipt decoder on arbitrary bytes; whatever it accepts must encode and
// decode back to the same receipt.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "Export/ExportReceipt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  zoetra::ExportReceipt receipt;
  try {
    receipt = zoetra::ExportReceipt::decode(bytes);
  } catch (const std::system_error&) {
    return 0;  // refused cleanly
  }
  if (zoetra::ExportReceipt::decode(receipt.encoded()) != receipt) std::abort();
  return 0;
}
