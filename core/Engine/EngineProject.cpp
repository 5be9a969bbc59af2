// EngineProject: engine calls under the instance's lock, C records and buffers turned into values.
#include "Engine/EngineProject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zoetra {

namespace {

// Buffers the engine hands over, released also when copying them throws.
struct SavedBytes {
  uint8_t* bytes = nullptr;
  uint64_t length = 0;
  ~SavedBytes() { zt_bytes_free(bytes, length); }
};

struct FrameList {
  ZtOutputFrame* frames = nullptr;
  size_t count = 0;
  ~FrameList() { zt_output_frames_free(frames, count); }
};

// Count-returning engine calls: ask with a first capacity and, when the full count is larger, once
// more with exactly that count. Both calls run under one hold of the caller's lock.
template <class Record, class Call>
std::vector<Record> growingCall(size_t firstCapacity, Call&& call) {
  std::vector<Record> records(firstCapacity);
  size_t count = call(records.data(), records.size());
  if (count > records.size()) {
    records.assign(count, Record{});
    count = call(records.data(), records.size());
  }
  records.resize(std::min(count, records.size()));
  return records;
}

// The dotted key path of the first non-finite number in an edit, list positions left out as in the
// engine's own paths. Iterative so that deep nesting cannot exhaust the stack.
std::optional<std::string> nonFiniteNumberPath(const nlohmann::json& root) {
  struct Pending {
    const nlohmann::json* value;
    std::string path;
  };
  std::vector<Pending> pending{{&root, std::string()}};
  while (!pending.empty()) {
    Pending item = std::move(pending.back());
    pending.pop_back();
    const nlohmann::json& value = *item.value;
    if (value.is_number_float()) {
      if (!std::isfinite(value.get<double>())) return item.path;
    } else if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it)
        pending.push_back({&it.value(), item.path.empty() ? it.key() : item.path + '.' + it.key()});
    } else if (value.is_array()) {
      for (const nlohmann::json& element : value) pending.push_back({&element, item.path});
    }
  }
  return std::nullopt;
}

bool fitsUint32(int64_t value) { return value >= 0 && value <= std::numeric_limits<uint32_t>::max(); }

}  // namespace

EngineProject::EngineProject(int64_t width, int64_t height) {
  if (!fitsUint32(width) || !fitsUint32(height)) {
    // The engine's own wording for a canvas it refuses; these sizes cannot even reach it.
    throw EngineError(EngineError::Kind::invalid, QStringLiteral("canvas"),
                      QStringLiteral("Canvas must be between 16 and 4096 pixels on each side (got %1×%2)")
                          .arg(width)
                          .arg(height));
  }
  ZtError record{};
  const int32_t code =
      zt_project_new(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &handle_, &record);
  if (code != ZT_OK) {
    zt_project_free(handle_);
    throw EngineError(code, &record);
  }
}

EngineProject::EngineProject(const QByteArray& json) {
  ZtError record{};
  const int32_t code = zt_project_load(reinterpret_cast<const uint8_t*>(json.constData()),
                                       static_cast<uint64_t>(json.size()), &handle_, &record);
  if (code != ZT_OK) {
    zt_project_free(handle_);
    throw EngineError(code, &record);
  }
}

EngineProject::~EngineProject() { zt_project_free(handle_); }

QByteArray EngineProject::save() const {
  SavedBytes saved;
  const int32_t code = withHandle(
      [&](const ZtProject* project) { return zt_project_save(project, &saved.bytes, &saved.length); });
  throwIfFailed(code);
  return QByteArray(reinterpret_cast<const char*>(saved.bytes), static_cast<qsizetype>(saved.length));
}

void EngineProject::apply(const QByteArray& json) {
  ZtError record{};
  const int32_t code = withMutableHandle([&](ZtProject* project) {
    return zt_project_apply(project, reinterpret_cast<const uint8_t*>(json.constData()),
                            static_cast<size_t>(json.size()), &record);
  });
  if (code != ZT_OK) throw EngineError(code, &record);
}

void EngineProject::apply(const nlohmann::json& operation) {
  // Written as JSON, NaN and infinities would turn into null and the engine would read a different
  // edit than the one made; refuse them here instead.
  if (std::optional<std::string> path = nonFiniteNumberPath(operation)) {
    throw EngineError(EngineError::Kind::invalid, QString::fromStdString(*path),
                      QStringLiteral("The edit has a number that is not finite"));
  }
  const std::string text = operation.dump();
  apply(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

uint64_t EngineProject::revision() const { return withHandle(zt_project_revision); }

ProjectSnapshot EngineProject::snapshot() const { return ProjectSnapshot::decode(save()); }

std::vector<ZtLayer> EngineProject::evaluate(int64_t time) const {
  return withHandle([&](const ZtProject* project) {
    return growingCall<ZtLayer>(
        16, [&](ZtLayer* out, size_t capacity) { return zt_project_eval(project, time, out, capacity); });
  });
}

std::vector<ZtLight> EngineProject::lights(uint32_t trackIndex, uint32_t clipIndex, int64_t time) const {
  return withHandle([&](const ZtProject* project) {
    return growingCall<ZtLight>(8, [&](ZtLight* out, size_t capacity) {
      return zt_project_clip_lights(project, trackIndex, clipIndex, time, out, capacity);
    });
  });
}

std::optional<double> EngineProject::clipValue(const QString& clipId, ProjectSnapshot::KeyProperty property,
                                               int64_t time) const {
  const QByteArray id = clipId.toUtf8();
  float value = 0;
  const int32_t status = withHandle([&](const ZtProject* project) {
    return zt_project_clip_value(project, reinterpret_cast<const uint8_t*>(id.constData()),
                                 static_cast<size_t>(id.size()), static_cast<uint8_t>(property), time,
                                 &value);
  });
  if (status != ZT_OK) return std::nullopt;
  return static_cast<double>(value);
}

std::vector<ZtOutputFrame> EngineProject::outputFrames() const {
  FrameList list;
  const int32_t code = withHandle(
      [&](const ZtProject* project) { return zt_project_output_frames(project, &list.frames, &list.count); });
  throwIfFailed(code);
  return std::vector<ZtOutputFrame>(list.frames, list.frames + list.count);
}

int64_t EngineProject::staleFrameEdits() const { return withHandle(zt_project_stale_overrides); }

}  // namespace zoetra
