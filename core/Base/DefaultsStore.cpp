// The JSON-file settings store: lazy read, typed reads, values shared per file, coalesced atomic rewrites.
#include "Base/DefaultsStore.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <vector>

#include "Base/JsonInteger.h"
#include "Base/JsonText.h"
#include "Base/WriteAtomically.h"
#include "Base/ZoetraPaths.h"

namespace zoetra {
namespace {

std::string keyOf(const QString& key) { return key.toStdString(); }

nlohmann::json readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
  const QByteArray bytes = file.readAll();
  nlohmann::json parsed = parseJsonOrDiscarded(bytes);
  if (parsed.is_discarded() || !parsed.is_object()) {
    if (!bytes.isEmpty()) qCWarning(lcPaths) << "Ignoring unreadable settings file" << path;
    return nlohmann::json::object();
  }
  return parsed;
}

}  // namespace

// The values of one file, shared by every store of it in the process.
struct DefaultsStore::State {
  explicit State(QString path) : filePath(std::move(path)) {}
  ~State() {
    // The last store of the file is gone: nothing may stay unwritten.
    std::lock_guard lock(mutex);
    if (dirty) write();
  }

  // Loads the file on first use; call with mutex held.
  nlohmann::json& loaded() {
    if (!values) values = readObject(filePath);
    return *values;
  }
  // Writes the whole object; false when that failed. Call with mutex held.
  bool write() {
    ZoetraPaths::ensure(QFileInfo(filePath).absolutePath());
    // Invalid UTF-8 in a stored text must not throw out of a setter; it is replaced instead.
    const std::string text = loaded().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    lastWrite = std::chrono::steady_clock::now();
    dirty = false;
#ifdef ZT_TEST_HOOKS
    ++writes.count;
    writes.lastThread = std::this_thread::get_id();
#endif
    try {
      writeAtomically(filePath, QByteArray::fromStdString(text));
      return true;
    } catch (const std::system_error& error) {
      qCWarning(lcPaths) << "Couldn't write the settings file:" << error.what();
      return false;
    }
  }

  const QString filePath;
  std::mutex mutex;
  std::optional<nlohmann::json> values;
  bool dirty = false;
  bool scheduled = false;
  int stores = 0;  // the DefaultsStore objects of this file; guarded by the registry's mutex
  std::chrono::steady_clock::time_point lastWrite{};
#ifdef ZT_TEST_HOOKS
  Writes writes;
#endif
};

namespace {

// The stores of the process by file, so that each file has one set of values. Never destroyed:
// stores may go away during the process's exit.
struct Registry {
  std::mutex mutex;
  std::map<QString, std::weak_ptr<DefaultsStore::State>> states;
};

Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

// The one thread that writes changed files once they are due. Holds states weakly: a file whose
// last store went away was written by that store.
class Writer {
 public:
  static Writer& shared() {
    static Writer* const instance = new Writer;  // never destroyed: its thread lives to the exit
    return *instance;
  }

  void schedule(const std::shared_ptr<DefaultsStore::State>& state,
                std::chrono::steady_clock::time_point due) {
    {
      std::lock_guard lock(mutex_);
      due_.emplace(due, state);
    }
    wake_.notify_one();
  }

 private:
  Writer() {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (due_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const auto next = due_.begin();
      if (wake_.wait_until(lock, next->first) != std::cv_status::timeout &&
          std::chrono::steady_clock::now() < next->first)
        continue;
      std::weak_ptr<DefaultsStore::State> weak = next->second;
      due_.erase(next);
      lock.unlock();
      if (const std::shared_ptr<DefaultsStore::State> state = weak.lock()) {
        std::lock_guard hold(state->mutex);
        state->scheduled = false;
        if (state->dirty) state->write();
      }
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::weak_ptr<DefaultsStore::State>> due_;
};

}  // namespace

DefaultsStore::DefaultsStore(QString filePath) : filePath_(std::move(filePath)) {
  Registry& all = registry();
  std::lock_guard lock(all.mutex);
  std::weak_ptr<State>& entry = all.states[filePath_];
  state_ = entry.lock();
  if (!state_) {
    state_ = std::make_shared<State>(filePath_);
    entry = state_;
  }
  ++state_->stores;
}

DefaultsStore::~DefaultsStore() {
  Registry& all = registry();
  std::lock_guard lock(all.mutex);
  const auto entry = all.states.find(filePath_);
  if (--state_->stores == 0) {
    // The writer thread may still hold the values for a moment; the last store writes them now.
    {
      std::lock_guard hold(state_->mutex);
      if (state_->dirty) state_->write();
    }
    // A later store reads the file again, even while the writer thread still holds these values:
    // whatever changed the file meanwhile must not be hidden behind them.
    if (entry != all.states.end() && entry->second.lock() == state_) all.states.erase(entry);
  }
  state_.reset();
}

std::optional<nlohmann::json> DefaultsStore::find(const QString& key) const {
  std::lock_guard lock(state_->mutex);
  const nlohmann::json& values = state_->loaded();
  const auto found = values.find(keyOf(key));
  if (found == values.end()) return std::nullopt;
  return *found;
}

bool DefaultsStore::contains(const QString& key) const { return find(key).has_value(); }

std::optional<std::int64_t> DefaultsStore::integer(const QString& key) const {
  const auto value = find(key);
  std::int64_t out = 0;
  if (!value || readJsonInteger(*value, out) != JsonIntegerProblem::none) return std::nullopt;
  return out;
}

std::optional<double> DefaultsStore::number(const QString& key) const {
  const auto value = find(key);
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
    if (!element.is_string()) return std::nullopt;
    result.append(QString::fromStdString(element.get<std::string>()));
  }
  return result;
}

std::optional<nlohmann::json> DefaultsStore::value(const QString& key) const { return find(key); }

void DefaultsStore::setInteger(const QString& key, std::int64_t value) { store(key, nlohmann::json(value)); }

void DefaultsStore::setNumber(const QString& key, double value) {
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
  std::lock_guard lock(state_->mutex);
  nlohmann::json& values = state_->loaded();
  if (value) {
    values[keyOf(key)] = std::move(*value);
  } else {
    values.erase(keyOf(key));
  }
  state_->dirty = true;
  if (state_->scheduled) return;
  // A burst of changes (a drag) writes once at its start and once per interval after.
  state_->scheduled = true;
  Writer::shared().schedule(state_,
                            std::max(std::chrono::steady_clock::now(), state_->lastWrite + writeInterval));
}

bool DefaultsStore::flush() {
  std::lock_guard lock(state_->mutex);
  return state_->write();
}

#ifdef ZT_TEST_HOOKS
DefaultsStore::Writes DefaultsStore::writesForTest() const {
  std::lock_guard lock(state_->mutex);
  return state_->writes;
}
#endif

void DefaultsStore::flushAll() {
  std::vector<std::shared_ptr<State>> states;
  {
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    for (const auto& [path, weak] : all.states) {
      if (std::shared_ptr<State> state = weak.lock()) states.push_back(std::move(state));
    }
  }
  for (const std::shared_ptr<State>& state : states) {
    std::lock_guard lock(state->mutex);
    if (state->dirty) state->write();
  }
}

}  // namespace zoetra
