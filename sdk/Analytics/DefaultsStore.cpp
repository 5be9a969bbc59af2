// The in-memory settings store.
#include "Analytics/DefaultsStore.h"

namespace beaconry {

// Keeps settings in a map guarded by one mutex, so each call sees or changes a whole entry and a
// reader gets a copy that later writes cannot alter.
std::optional<DefaultsValue> MemoryDefaultsStore::value(std::string_view key) const {
  const std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void MemoryDefaultsStore::set(std::string_view key, DefaultsValue value) {
  const std::lock_guard lock(mutex_);
  // Replaces the whole variant, so a key may change its kind; typed reads of the old kind then
  // find nothing.
  values_.insert_or_assign(std::string(key), std::move(value));
}

void MemoryDefaultsStore::remove(std::string_view key) {
  const std::lock_guard lock(mutex_);
  if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
}

bool MemoryDefaultsStore::flush() {
  const std::lock_guard lock(mutex_);
  return !failFlushes_;
}

void MemoryDefaultsStore::failFlushes(bool fail) {
  const std::lock_guard lock(mutex_);
  failFlushes_ = fail;
}

}  // namespace beaconry
