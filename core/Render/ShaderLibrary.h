// ShaderLibrary: the manifest of kernel entry points compiled into the library.
#pragma once

#include <QString>
#include <optional>
#include <set>
#include <string>

namespace zoetra {

// The kernels themselves are compiled in; the manifest in the resource bundle says which entry
// points this build ships, so a damaged or mismatched bundle is found at start-up rather than on
// the first frame. Immutable once loaded.
class ShaderLibrary {
 public:
  // Entry points the render device needs.
  static constexpr char layerVertex[] = "zoetraLayerVertex";
  static constexpr char layerFragment[] = "zoetraLayerFragment";
  static constexpr char blendFragment[] = "zoetraBlendFragment";

  // Reads a manifest: a JSON object whose "entries" is an array of entry names. None when the file
  // cannot be read or is not such a manifest.
  static std::optional<ShaderLibrary> load(const QString& path);

  bool has(const std::string& entry) const { return entries_.count(entry) != 0; }
  const std::set<std::string>& entries() const { return entries_; }

 private:
  std::set<std::string> entries_;
};

}  // namespace zoetra
