// A typed settings store kept as one JSON object per file: the application's user defaults.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <thread>

namespace zoetra {

// One settings domain backed by one JSON file. The file is read once, on first use. A change is in
// memory at once for every store of that file in the process (they share their values); the file
// is rewritten atomically off the calling thread, at most once per writeInterval, and at once by
// flush, flushAll and the last store of a file going away, so a crash leaves either an older or
// the new file. A value of another JSON type than the one asked for reads as absent, and a file
// that is not a JSON object reads as empty. Every member is safe to call from any thread. Writes
// that fail are logged and kept in memory.
class DefaultsStore {
 public:
  static constexpr std::chrono::milliseconds writeInterval{500};

  explicit DefaultsStore(QString filePath);
  ~DefaultsStore();

  DefaultsStore(const DefaultsStore&) = delete;
  DefaultsStore& operator=(const DefaultsStore&) = delete;

  const QString& filePath() const { return filePath_; }

  bool contains(const QString& key) const;
  // Only JSON integers that fit in 64 signed bits.
  std::optional<std::int64_t> integer(const QString& key) const;
  // Any JSON number.
  std::optional<double> number(const QString& key) const;
  std::optional<bool> boolean(const QString& key) const;
  std::optional<QString> string(const QString& key) const;
  // An array whose every element is a string; any other array reads as absent.
  std::optional<QStringList> stringArray(const QString& key) const;
  // The stored JSON value as it is, for keys that hold a record of their own.
  std::optional<nlohmann::json> value(const QString& key) const;

  void setInteger(const QString& key, std::int64_t value);
  // A value that is not finite cannot be written as JSON: the key is removed instead.
  void setNumber(const QString& key, double value);
  void setBoolean(const QString& key, bool value);
  void setString(const QString& key, const QString& value);
  void setStringArray(const QString& key, const QStringList& value);
  void setValue(const QString& key, nlohmann::json value);
  void remove(const QString& key);
  // Writes the whole store now, on the calling thread; false when the file could not be written
  // (the values stay in memory).
  bool flush();
  // Writes every store of the process that has changes not yet written: at quit.
  static void flushAll();

  struct State;

#ifdef ZT_TEST_HOOKS
  // How many times the file was written, and by which thread last.
  struct Writes {
    std::uint64_t count = 0;
    std::thread::id lastThread;
  };
  Writes writesForTest() const;
#endif

 private:
  std::optional<nlohmann::json> find(const QString& key) const;
  void store(const QString& key, std::optional<nlohmann::json> value);

  const QString filePath_;
  std::shared_ptr<State> state_;
};

}  // namespace zoetra
