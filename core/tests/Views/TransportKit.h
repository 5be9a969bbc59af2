// Test kit of the transport and action bars: a 10-s project whose export range is 2 to 8 s, exports
// the test holds until it lets them finish or cancels them, and drags as the pointer makes them.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <atomic>
#include <chrono>
#include <thread>

#include "Document/DocumentSliceKit.h"
#include "Document/EditSliceKit.h"
#include "Engine/EngineError.h"
#include "Export/TaskCancelled.h"

namespace zoetra::testing {

// A frame at 30 per second in the timeline's units: no video sets another rate.
inline constexpr std::int64_t kFrame = 23'520'000;

// GIF exports that wait until released or stopped; a stop ends them cancelled. The size estimate
// finishes at once without a session. Must outlive every export it started.
struct HeldExports {
  std::atomic<int> released{0};
  std::atomic<int> started{0};

  void release() { ++released; }

  DocumentExporters exporters() {
    DocumentExporters e;
    e.gif = [this](const ExportParameters& parameters) {
      const std::stop_token& stop = parameters.stop;
      ++started;
      while (released.load() == 0 && !stop.stop_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (stop.stop_requested()) throw TaskCancelled();
      --released;
      ExportReceipt receipt;
      receipt.output = parameters.path;
      return receipt;
    };
    e.estimate = [](const QByteArray&, const FrameRenderer::Sources&, double,
                    std::stop_token) -> DocumentExporters::Estimate { return {}; };
    return e;
  }
};

// An adjustment project `seconds` long whose export range runs from `start` to `end` seconds.
inline std::shared_ptr<EngineProject> rangedProject(double seconds, double start, double end) {
  std::shared_ptr<EngineProject> project = adjustmentProject(seconds);
  project->apply(nlohmann::json{
      {"op", "output.set"}, {"range_start", Flicks::from(start)}, {"range_end", Flicks::from(end)}});
  return project;
}

// Makes `model` ready on rangedProject(10, 2, 8) with one loaded media file, so exports may start.
inline void openRanged(DocumentWindowSlices& model, Document* document) {
  open(model, rangedProject(10, 2, 8), document);
  MediaAsset clip;
  clip.url = QUrl::fromLocalFile(QStringLiteral("/films/Clip.mov"));
  clip.name = QStringLiteral("Clip.mov");
  testing::setMedia(model, {{QStringLiteral("a1"), clip}});
}

// A model for the bars, ready on the ranged project unless `ready` is false (then empty, without
// a snapshot); nothing noted or applied yet.
struct TransportDocument {
  HeldExports exports;
  DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model;
  Document document;

  explicit TransportDocument(bool ready = true) {
    DocumentServices services = kit.services();
    services.exporters = exports.exporters();
    model = testing::makeWindow(std::move(services));
    testing::setDocument(*model, &document);
    if (ready) openRanged(*model, &document);
    kit.sink.clearDelivered();
    kit.applied.clear();
  }

  // The delivered events named `name`, as the kit writes them.
  std::vector<std::string> events(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& line : kit.events())
      if (line == name || line.rfind(name + " ", 0) == 0) found.push_back(line);
    return found;
  }
};

inline void sendMouse(QWidget& widget, QEvent::Type type, qreal x, Qt::MouseButtons buttons) {
  const QPointF at(x, widget.height() / 2.0);
  QMouseEvent event(type, at, widget.mapToGlobal(at),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// A left-button drag across `widget` through the horizontal positions `xs`: pressed at the first,
// moved through the others, released at the last.
inline void drag(QWidget& widget, std::initializer_list<qreal> xs) {
  sendMouse(widget, QEvent::MouseButtonPress, *xs.begin(), Qt::LeftButton);
  for (auto x = xs.begin() + 1; x != xs.end(); ++x) sendMouse(widget, QEvent::MouseMove, *x, Qt::LeftButton);
  sendMouse(widget, QEvent::MouseButtonRelease, *(xs.end() - 1), Qt::NoButton);
}

}  // namespace zoetra::testing
