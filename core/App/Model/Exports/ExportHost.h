// ExportHost: what a document's export jobs need of the document around them.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "App/Model/Window/DocumentWindowState.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/ExportSourceInfo.h"

namespace zoetra {

class PreviewQuantizer;
class ZoetraEventSink;

// Main thread only. The host outlives the jobs it is handed to.
class ExportHost {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~ExportHost() = default;

  virtual const DocumentPhase& phase() const = 0;
  virtual const std::optional<ProjectSnapshot>& snapshot() const = 0;
  // A project with at least one loaded media file: what an export or an estimate renders.
  virtual bool hasMediaProject() const = 0;
  // The project's saved bytes as the undo steps remember them; throws like saving. Only with a project.
  virtual QByteArray savedProject() const = 0;
  virtual std::map<std::uint32_t, ExportSourceInfo> mediaSources() const = 0;
  virtual std::size_t outputFrameCount() const = 0;
  // Where the project was saved, and the main media file; for the exports' names.
  virtual std::optional<QUrl> savedURL() const = 0;
  virtual std::optional<QUrl> mainMediaURL() const = 0;

  virtual bool isPlaying() const = 0;
  virtual void stopPlaying() = 0;
  // The preview quantises to that session's GIF colours; none shows the original ones.
  virtual void showPreviewColours(std::shared_ptr<PreviewQuantizer> session) = 0;

  virtual Clock::time_point now() const = 0;
  virtual ZoetraEventSink& sink() const = 0;
};

}  // namespace zoetra
