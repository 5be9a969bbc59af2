// EngineProject: the application's locked handle on one engine project.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "Engine/EngineError.h"
#include "Engine/ProjectSnapshot.h"
#include "zoetra_engine.h"

namespace zoetra {

// Owns one engine project for its whole life (it never swaps its handle: undo, redo and reloading
// make new instances). Thread-safe: every engine call is made under the instance's own lock, so
// each caller sees the project between whole edits. Work outside the engine (serialising an edit,
// decoding a snapshot) runs without the lock. Failing calls throw EngineError.
class EngineProject {
 public:
  // A new empty project with a canvas of that size. Sizes outside 0 ... 4,294,967,295 are refused
  // as `invalid` before the engine sees them.
  EngineProject(int64_t width, int64_t height);
  // Loads (upgrades and validates) a project document.
  explicit EngineProject(const QByteArray& json);
  ~EngineProject();

  EngineProject(const EngineProject&) = delete;
  EngineProject& operator=(const EngineProject&) = delete;

  // The project document as the engine writes it; errors carry only a kind.
  QByteArray save() const;

  // Applies one edit operation, all or nothing; on failure the project is unchanged and the error
  // carries the engine's path and message.
  void apply(const QByteArray& json);
  // Serialises the operation compactly, then applies it. A non-finite number is refused as
  // `invalid` (naming its key path) before the engine is called; text that is not UTF-8 is refused
  // by the serialiser with its own error.
  void apply(const nlohmann::json& operation);

  uint64_t revision() const;

  // The saved document decoded, outside the lock; decoding failures throw SnapshotDecodeError.
  ProjectSnapshot snapshot() const;

  // The evaluated layers at `time` (flicks), bottom first; possibly empty.
  std::vector<ZtLayer> evaluate(int64_t time) const;
  // Active light animations of one clip at `time`, in the engine's order.
  std::vector<ZtLight> lights(uint32_t trackIndex, uint32_t clipIndex, int64_t time) const;

  // The property's value at `time` (flicks), keyframes applied over the static value; nothing when
  // no clip has that id.
  std::optional<double> clipValue(const QString& clipId, ProjectSnapshot::KeyProperty property,
                                  int64_t time) const;

  std::vector<ZtOutputFrame> outputFrames() const;
  // Frame edits whose time matches no current output frame.
  int64_t staleFrameEdits() const;

  // Runs `call` with the engine handle under the instance's lock, for engine calls this class does
  // not wrap. The handle must not outlive the call, and `call` must not use this instance.
  template <class Call>
  decltype(auto) withHandle(Call&& call) const {
    std::lock_guard<std::mutex> hold(lock_);
    return call(static_cast<const ZtProject*>(handle_));
  }

 private:
  template <class Call>
  decltype(auto) withMutableHandle(Call&& call) {
    std::lock_guard<std::mutex> hold(lock_);
    return call(handle_);
  }

  mutable std::mutex lock_;
  ZtProject* handle_ = nullptr;
};

}  // namespace zoetra
