// PartHost: what the window's parts (export jobs, media held, stickers, the crop session, undo steps,
// the transport, the panels and the canvas tools) need of the window that owns them, each value
// under one name.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "App/Model/Shared/DocumentWindowState.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/ExportSourceInfo.h"
#include "Media/MediaAsset.h"

class QObject;

namespace zoetra {

class DocumentPreview;
class EditedDocument;
class EngineProject;
class PreviewQuantizer;
class ZoetraEvent;
class ZoetraEventSink;

// The window model implements it and hands itself to every part it makes; the window outlives its
// parts. Main thread only. Times in flicks.
class PartHost {
 public:
  using Clock = std::chrono::steady_clock;

  // --- The window and its document ---
  // Tasks hold it weakly and end when it is gone; timers of the parts are its children.
  virtual QObject& hostObject() = 0;
  // Where undo steps are registered and changes counted, and whose package names the media it holds.
  virtual EditedDocument* editedDocument() const = 0;
  virtual const std::optional<QUrl>& packageURL() const = 0;
  // Where the project was saved, and the main media file; for the exports' names.
  virtual std::optional<QUrl> savedURL() const = 0;
  virtual std::optional<QUrl> mainMediaURL() const = 0;
  // A window with nothing in it takes an opened file itself.
  virtual bool isReplaceable() const = 0;
  virtual void open(const QUrl& url) = 0;

  // --- The project ---
  virtual const DocumentPhase& phase() const = 0;
  // A project is shown and takes edits and playback.
  virtual bool isReady() const = 0;
  virtual void setPhase(const DocumentPhase& phase) = 0;
  // The published project; none before one is shown.
  virtual const std::optional<ProjectSnapshot>& snapshot() const = 0;
  virtual const std::shared_ptr<EngineProject>& project() const = 0;
  virtual void setProject(std::shared_ptr<EngineProject> project) = 0;
  // A project with at least one loaded media file: what an export or an estimate renders.
  virtual bool hasMediaProject() const = 0;
  // The project's saved bytes as the undo steps remember them; throws like saving. Only with a project.
  virtual QByteArray savedProject() const = 0;
  // Publishes the project from its saved bytes; throws like the window's refresh.
  virtual void refreshFrom(const QByteArray& saved) = 0;
  // The window's refresh; on failure the banner says why. False when it failed.
  virtual bool refreshOrReport() = 0;
  virtual std::size_t outputFrameCount() const = 0;
  virtual std::vector<ProjectSnapshot::Clip> allClips() const = 0;
  virtual std::optional<ProjectSnapshot::Clip> selectedClip() const = 0;

  // --- Edits ---
  // One undo step named `actionName`; true when the project changed.
  virtual bool applyEdit(const nlohmann::json& op, const QString& actionName) = 0;
  // The export range as one edit with its undo step.
  virtual void writeRange(std::int64_t start, std::int64_t end) = 0;
  // The selection becomes just this clip, as state; selectClip is the person's selecting.
  virtual void setSelectedClip(const QString& clipID) = 0;
  virtual void selectClip(const std::optional<QString>& id) = 0;
  virtual void selectFirstClip() = 0;

  // --- Media ---
  // Asset id → its loaded file.
  virtual const std::map<QString, MediaAsset>& media() const = 0;
  virtual std::map<std::uint32_t, ExportSourceInfo> mediaSources() const = 0;
  virtual void registerMedia(const MediaAsset& asset, const QString& id) = 0;
  // Reads the files and adds the readable ones as the window's own import does; may be dropped.
  virtual QCoro::Task<> addMedia(std::vector<QUrl> urls, std::int64_t at, std::optional<QString> track,
                                 QString via) = 0;

  // --- Playhead, playback and the preview ---
  virtual std::int64_t playhead() const = 0;
  virtual std::int64_t duration() const = 0;
  virtual void seek(std::int64_t time) = 0;
  virtual bool isPlaying() const = 0;
  // Pauses when playing; nothing otherwise.
  virtual void stopPlaying() = 0;
  // Keeps the playhead inside the project and shows its frame.
  virtual void settlePlayhead() = 0;
  // Shows the frame at the playhead again.
  virtual void showPlayheadFrame() = 0;
  virtual void revealPlayhead() = 0;
  // Playback is not shown over a crop being edited.
  virtual void leaveCropping() = 0;
  virtual DocumentPreview& preview() const = 0;
  // The preview quantises to that session's GIF colours; none shows the original ones.
  virtual void showPreviewColours(std::shared_ptr<PreviewQuantizer> session) = 0;

  // --- What shows a result, and the usage events ---
  // A refused edit's banner; showBannerTitled, one whose title says what the text is about.
  virtual void showBanner(const QString& text) = 0;
  virtual void showBannerTitled(const QString& title, const QString& text) = 0;
  virtual void dismissStickerNotice() = 0;
  virtual void announce(const QString& text) = 0;
  virtual void note(const ZoetraEvent& event) = 0;
  virtual ZoetraEventSink& sink() const = 0;
  virtual Clock::time_point now() const = 0;

 protected:
  ~PartHost() = default;
};

}  // namespace zoetra
