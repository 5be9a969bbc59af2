// The value types that describe a document window's situation: what it shows, its export and size
// estimate, the inspector tab, the crop aspect (the crop edits' own), the output frame summaries and
// task handles.
#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

#include "App/Edits/CropAspect.h"
#include "Export/ExportReceipt.h"

namespace zoetra {

// What a document window shows. Equal by case and payload; fields a case does not use stay empty.
struct DocumentPhase {
  enum class Kind { loading, failed, missingMedia, empty, ready };

  Kind kind = Kind::empty;
  QString text;      // loading: the file's name; failed: the sentence; missingMedia: the file's name
  QString lastPath;  // missingMedia: the file's last known path

  static DocumentPhase loading(const QString& name) { return {Kind::loading, name, {}}; }
  static DocumentPhase failed(const QString& message) { return {Kind::failed, message, {}}; }
  static DocumentPhase missingMedia(const QString& name, const QString& lastPath) {
    return {Kind::missingMedia, name, lastPath};
  }
  static DocumentPhase empty() { return {}; }
  static DocumentPhase ready() { return {Kind::ready, {}, {}}; }

  friend bool operator==(const DocumentPhase&, const DocumentPhase&) = default;
};

// The window's export: a finished one keeps its file and receipt for the result card.
struct DocumentExportState {
  enum class Kind { finished, failed, idle, running };

  Kind kind = Kind::idle;
  QUrl url;               // finished
  ExportReceipt receipt;  // finished
  QString message;        // failed

  static DocumentExportState finished(const QUrl& url, const ExportReceipt& receipt) {
    return {Kind::finished, url, receipt, {}};
  }
  static DocumentExportState failed(const QString& message) { return {Kind::failed, {}, {}, message}; }
  static DocumentExportState idle() { return {}; }
  static DocumentExportState running() { return {Kind::running, {}, {}, {}}; }

  friend bool operator==(const DocumentExportState&, const DocumentExportState&) = default;
};

// How an export ended: its receipt, or the error that ended it (TaskCancelled or an EngineError
// `cancelled` for a cancellation); and what runs once with it on the main thread.
using DocumentExportOutcome = std::variant<ExportReceipt, std::exception_ptr>;
using DocumentExportCompletion = std::function<void(const DocumentExportOutcome&)>;

// The export size estimate; `bytes` only for `ready`.
struct DocumentEstimateState {
  enum class Kind { ready, idle, computing, failed };

  Kind kind = Kind::idle;
  std::uint64_t bytes = 0;

  static DocumentEstimateState ready(std::uint64_t bytes) { return {Kind::ready, bytes}; }
  static DocumentEstimateState idle() { return {}; }
  static DocumentEstimateState computing() { return {Kind::computing, 0}; }
  static DocumentEstimateState failed() { return {Kind::failed, 0}; }

  friend bool operator==(const DocumentEstimateState&, const DocumentEstimateState&) = default;
};

enum class InspectorTab { clip, overlays, effects, animate, frames, settings };

inline constexpr std::array<InspectorTab, 6> allInspectorTabs = {
    InspectorTab::clip,    InspectorTab::overlays, InspectorTab::effects,
    InspectorTab::animate, InspectorTab::frames,   InspectorTab::settings};

// The case name ("clip" ... "settings").
QString rawValue(InspectorTab tab);
// Exact, case-sensitive: "Clip" is nothing.
std::optional<InspectorTab> inspectorTabFromRaw(const QString& raw);
std::size_t qHash(InspectorTab tab, std::size_t seed = 0);

// One output frame of the project as the frames inspector lists it.
struct OutputFrameSummary {
  std::int64_t time = 0;  // flicks; also the frame's identity
  int delayCs = 0;
  bool clamped = false;
  bool edited = false;
  bool dropped = false;

  std::int64_t id() const { return time; }
  friend bool operator==(const OutputFrameSummary&, const OutputFrameSummary&) = default;
};

// A running piece of asynchronous work of a window: its stop request and its future. Cancelling
// asks the work to stop; the work itself decides what a stop means and returns to the main thread
// before it touches the model.
struct TaskHandle {
  std::stop_source stop;
  QFuture<void> future;

  void cancel() {
    stop.request_stop();
    future.cancel();
  }
};

}  // namespace zoetra
