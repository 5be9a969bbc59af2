// Fuzz target: bytes as a model manifest from the service. Nothing may escape but a decoding or
// validation error, and a manifest that passes comes back equal from its own encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "ModelCatalog/ModelManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using beaconry::ModelManifest;
  ModelManifest manifest;
  try {
    manifest = ModelManifest::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::system_error&) {
    return 0;
  } catch (const ModelManifest::ValidationError&) {
    return 0;
  }
  if (!(ModelManifest::parse(manifest.encode()) == manifest)) std::abort();
  return 0;
}
