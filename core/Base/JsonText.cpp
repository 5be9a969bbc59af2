// Reading JSON text without exceptions.
#include "Base/JsonText.h"

#include <nlohmann/json.hpp>

namespace zoetra {

nlohmann::json parseJsonOrDiscarded(QByteArrayView text) {
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace zoetra
