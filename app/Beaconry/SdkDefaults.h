// SdkDefaults: the application's settings store as the SDK's defaults store.
#pragma once

#include <memory>

#include "Analytics/DefaultsStore.h"
#include "Base/DefaultsStore.h"

namespace zoetra {

// Each kind is stored so that it reads back as the same kind: a truth value as a JSON bool, a text as
// a string, numbers as an array of numbers, bytes as {"$data": Base64} and a dictionary as
// {"$dictionary": {...}}, so bytes never read back as a text or a dictionary as bytes.
class SdkDefaults final : public beaconry::DefaultsStore {
 public:
  explicit SdkDefaults(std::shared_ptr<zoetra::DefaultsStore> store);

  std::optional<beaconry::DefaultsValue> value(std::string_view key) const override;
  void set(std::string_view key, beaconry::DefaultsValue value) override;
  void remove(std::string_view key) override;
  bool flush() override;

 private:
  std::shared_ptr<zoetra::DefaultsStore> store_;
};

}  // namespace zoetra
