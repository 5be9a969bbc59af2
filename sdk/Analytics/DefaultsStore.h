// DefaultsStore: the application's small key-value settings store, as the SDK reads and writes it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace beaconry {

// The three kinds of value the SDK keeps there.
using DefaultsData = std::string;
using DefaultsDictionary = std::map<std::string, std::string, std::less<>>;
using DefaultsNumbers = std::vector<double>;
using DefaultsValue = std::variant<DefaultsData, DefaultsDictionary, DefaultsNumbers>;

// The application adapts its own settings store to this; implementations are safe to call from any
// thread. A value of another kind than the one asked for reads as absent.
class DefaultsStore {
 public:
  virtual ~DefaultsStore() = default;

  virtual std::optional<DefaultsValue> value(std::string_view key) const = 0;
  virtual void set(std::string_view key, DefaultsValue value) = 0;
  virtual void remove(std::string_view key) = 0;

  std::optional<DefaultsData> data(std::string_view key) const { return kind<DefaultsData>(key); }
  std::optional<DefaultsDictionary> dictionary(std::string_view key) const {
    return kind<DefaultsDictionary>(key);
  }
  std::optional<DefaultsNumbers> numbers(std::string_view key) const { return kind<DefaultsNumbers>(key); }

 private:
  template <class T>
  std::optional<T> kind(std::string_view key) const {
    auto stored = value(key);
    if (!stored) return std::nullopt;
    if (auto* found = std::get_if<T>(&*stored)) return std::move(*found);
    return std::nullopt;
  }
};

// Kept in memory only: for tests and for a host without a settings store.
class MemoryDefaultsStore final : public DefaultsStore {
 public:
  std::optional<DefaultsValue> value(std::string_view key) const override;
  void set(std::string_view key, DefaultsValue value) override;
  void remove(std::string_view key) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, DefaultsValue, std::less<>> values_;
};

}  // namespace beaconry
