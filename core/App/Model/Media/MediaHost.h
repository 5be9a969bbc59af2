// MediaHost: what the media held needs of the window that owns it: the project and its package,
// the phase, the refresh after a file is found, and the places a result shows.
#pragma once

#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "App/Model/Window/DocumentWindowState.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"

class QObject;

namespace zoetra {

class EditedDocument;
class EngineProject;

// Main thread only; the host outlives the media part it hands itself to.
class MediaHost {
 public:
  // Tasks hold it weakly and end when it is gone.
  virtual QObject& hostObject() = 0;
  // Where a relink counts as a change, and whose package names the media it already holds.
  virtual EditedDocument* editedDocument() const = 0;
  virtual const std::optional<QUrl>& packageURL() const = 0;
  virtual const std::shared_ptr<EngineProject>& project() const = 0;
  virtual const std::optional<ProjectSnapshot>& projectSnapshot() const = 0;
  virtual bool isReady() const = 0;
  virtual void setPhase(const DocumentPhase& phase) = 0;

  // The window's refresh; on failure the banner says why. False when it failed.
  virtual bool refreshOrReport() = 0;
  virtual void selectFirstClip() = 0;
  // Keeps the playhead inside the project and shows its frame.
  virtual void settlePlayhead() = 0;
  // Shows the frame at the playhead again.
  virtual void showPlayheadFrame() = 0;
  virtual void showBanner(const QString& text) = 0;
  // One undo step named `actionName`; true when the project changed.
  virtual bool applyEdit(const nlohmann::json& op, const QString& actionName) = 0;

 protected:
  ~MediaHost() = default;
};

}  // namespace zoetra
