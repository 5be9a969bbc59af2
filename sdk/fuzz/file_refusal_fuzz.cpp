// Fuzz target: bytes as a refused model file request's error body and as a Content-Range header.
// Nothing may escape, and a code is only ever read from a JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ModelCatalog/FileTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto code = beaconry::refusalCode(bytes);
  if (code && (bytes.empty() || bytes.find('{') == std::string_view::npos)) std::abort();
  const bool continues = beaconry::rangeContinues(bytes, 400);
  if (continues != bytes.starts_with("bytes 400-")) std::abort();
  return 0;
}
