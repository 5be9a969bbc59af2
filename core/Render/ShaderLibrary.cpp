// ShaderLibrary: reading the kernel manifest.
#include "Render/ShaderLibrary.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "Base/JsonText.h"

namespace zoetra {

std::optional<ShaderLibrary> ShaderLibrary::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // A manifest is a few hundred bytes; anything far larger is not one.
  constexpr qint64 kLimit = 1 << 20;
  if (file.size() > kLimit) return std::nullopt;
  const QByteArray bytes = file.readAll();
  const nlohmann::json document = parseJsonOrDiscarded(bytes);
  if (!document.is_object()) return std::nullopt;
  const auto entries = document.find("entries");
  if (entries == document.end() || !entries->is_array()) return std::nullopt;
  ShaderLibrary library;
  for (const nlohmann::json& entry : *entries) {
    if (!entry.is_string()) return std::nullopt;
    library.entries_.insert(entry.get<std::string>());
  }
  return library;
}

}  // namespace zoetra
