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

// The kinds of value the SDK keeps there: bytes, a dictionary of texts, numbers, a truth value and a
// text (kept apart from bytes, as the host's store keeps them apart).
using DefaultsData = std::string;
using DefaultsDictionary = std::map<std::string, std::string, std::less<>>;
using DefaultsNumbers = std::vector<double>;
struct DefaultsText {
  std::string text;
  friend bool operator==(const DefaultsText&, const DefaultsText&) = default;
};
using DefaultsValue = std::variant<DefaultsData, DefaultsDictionary, DefaultsNumbers, bool, DefaultsText>;

// The application adapts its own settings store to this; implementations are safe to call from any
// thread. A value of another kind than the one asked for reads as absent.
class DefaultsStore {
 public:
  virtual ~DefaultsStore() = default;

  virtual std::optional<DefaultsValue> value(std::string_view key) const = 0;
  virtual void set(std::string_view key, DefaultsValue value) = 0;
  virtual void remove(std::string_view key) = 0;
  // Writes what was set to disk now; false when that failed (the values stay set in memory).
  virtual bool flush() = 0;

  std::optional<DefaultsData> data(std::string_view key) const { return kind<DefaultsData>(key); }
  std::optional<DefaultsDictionary> dictionary(std::string_view key) const {
    return kind<DefaultsDictionary>(key);
  }
  std::optional<DefaultsNumbers> numbers(std::string_view key) const { return kind<DefaultsNumbers>(key); }
  std::optional<bool> boolean(std::string_view key) const { return kind<bool>(key); }
  std::optional<std::string> text(std::string_view key) const {
    auto stored = kind<DefaultsText>(key);
    if (!stored) return std::nullopt;
    return std::move(stored->text);
  }
  void setBoolean(std::string_view key, bool value) { set(key, DefaultsValue(value)); }
  void setText(std::string_view key, std::string value) { set(key, DefaultsText{std::move(value)}); }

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
  bool flush() override;

  // Makes every later flush fail (or succeed again): a disk that refuses the write.
  void failFlushes(bool fail);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, DefaultsValue, std::less<>> values_;
  bool failFlushes_ = false;
};

}  // namespace beaconry
