// The JSON-file settings store: lazy read, typed reads, atomic rewrite on every change.
#include "App/DefaultsStore.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <system_error>

#include "App/WriteAtomically.h"
#include "App/ZoetraPaths.h"

namespace zoetra {
namespace {

// Keeps the settings as one JSON object in memory, filled from the file on first use, and rewrites
// the whole file after each change. The typed getters go through find, which copies a value out
// under the mutex, and the setters and remove go through store, which edits the object and writes
// it under the same mutex. loaded and write take no lock themselves, so their callers must already
// hold it. write also needs values_ to be filled, which is why loaded runs before it.
std::string keyOf(const QString& key) { return key.toStdString(); }

nlohmann::json readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
  const QByteArray bytes = file.readAll();
  // With exceptions turned off, a syntax error comes back as a discarded value. A file holding
  // valid JSON that is not an object, such as [1, 2], is treated the same way.
  nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // An empty file counts as having no settings and raises no warning.
    if (!bytes.isEmpty()) qCWarning(lcPaths) << "Ignoring unreadable settings file" << path;
    return nlohmann::json::object();
  }
  return parsed;
}

}  // namespace

DefaultsStore::DefaultsStore(QString filePath) : filePath_(std::move(filePath)) {}

const nlohmann::json& DefaultsStore::loaded() const {
  if (!values_) values_ = readObject(filePath_);
  return *values_;
}

std::optional<nlohmann::json> DefaultsStore::find(const QString& key) const {
  std::lock_guard lock(mutex_);
  const nlohmann::json& values = loaded();
  const auto found = values.find(keyOf(key));
  if (found == values.end()) return std::nullopt;
  // The copy stays valid after the lock is released, when another thread may change or erase the
  // entry.
  return *found;
}

bool DefaultsStore::contains(const QString& key) const { return find(key).has_value(); }

std::optional<std::int64_t> DefaultsStore::integer(const QString& key) const {
  const auto value = find(key);
  if (!value) return std::nullopt;
  // The parser stores non-negative integers as unsigned, so 42 read from the file arrives here,
  // while -42 takes the signed branch below. The unsigned test must come first because
  // is_number_integer is true for both kinds.
  if (value->is_number_unsigned()) {
    const auto raw = value->get<std::uint64_t>();
    // 9223372036854775808 is one above the signed maximum and gives nothing rather than wrapping
    // to a negative number.
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

std::optional<double> DefaultsStore::number(const QString& key) const {
  const auto value = find(key);
  // Integers are accepted too: a stored 3 reads as 3.0.
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<bool> DefaultsStore::boolean(const QString& key) const {
  const auto value = find(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<QString> DefaultsStore::string(const QString& key) const {
  const auto value = find(key);
  if (!value || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get<std::string>());
}

std::optional<QStringList> DefaultsStore::stringArray(const QString& key) const {
  const auto value = find(key);
  if (!value || !value->is_array()) return std::nullopt;
  QStringList result;
  for (const nlohmann::json& element : *value) {
    // One element of another type rejects the whole list, so ["a", 1] gives nothing, while []
    // gives an empty list.
    if (!element.is_string()) return std::nullopt;
    result.append(QString::fromStdString(element.get<std::string>()));
  }
  return result;
}

std::optional<nlohmann::json> DefaultsStore::value(const QString& key) const { return find(key); }

void DefaultsStore::setInteger(const QString& key, std::int64_t value) { store(key, nlohmann::json(value)); }

void DefaultsStore::setNumber(const QString& key, double value) {
  // JSON has no NaN or infinity, so such a value removes the key instead.
  store(key, std::isfinite(value) ? std::optional(nlohmann::json(value)) : std::nullopt);
}

void DefaultsStore::setBoolean(const QString& key, bool value) { store(key, nlohmann::json(value)); }

void DefaultsStore::setString(const QString& key, const QString& value) {
  store(key, nlohmann::json(value.toStdString()));
}

void DefaultsStore::setStringArray(const QString& key, const QStringList& value) {
  nlohmann::json array = nlohmann::json::array();
  for (const QString& element : value) array.push_back(element.toStdString());
  store(key, std::move(array));
}

void DefaultsStore::setValue(const QString& key, nlohmann::json value) { store(key, std::move(value)); }

void DefaultsStore::remove(const QString& key) { store(key, std::nullopt); }

void DefaultsStore::store(const QString& key, std::optional<nlohmann::json> value) {
  std::lock_guard lock(mutex_);
  // Called for its side effect: the entries already in the file must be in memory before the
  // rewrite, or they would be lost.
  loaded();
  if (value) {
    (*values_)[keyOf(key)] = std::move(*value);
  } else {
    values_->erase(keyOf(key));
  }
  write();
}

// Writes even when nothing changed, and reports failure to the caller, which the setters do not.
bool DefaultsStore::flush() {
  std::lock_guard lock(mutex_);
  loaded();
  return write();
}

bool DefaultsStore::write() const {
  ZoetraPaths::ensure(QFileInfo(filePath_).absolutePath());
  // Invalid UTF-8 in a stored text must not throw out of a setter; it is replaced instead.
  const std::string text = values_->dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  try {
    writeAtomically(filePath_, QByteArray::fromStdString(text));
    return true;
  } catch (const std::system_error& error) {
    qCWarning(lcPaths) << "Couldn't write the settings file:" << error.what();
    return false;
  }
}

}  // namespace zoetra
