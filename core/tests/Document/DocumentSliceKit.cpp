// The slice kit's functions: the one test source that knows the model behind the slices.
#include "DocumentSliceKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "App/Model/CanvasTools/DocumentCanvasTools.h"
#include "App/Model/Frames/DocumentOutputFrames.h"
#include "App/Model/Stickers/DocumentStickers.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "EditSliceKit.h"

namespace zoetra::testing {

namespace {

// The models the kit made, by the slice it handed out; each leaves when its model is destroyed, so
// an address used again by a later model never finds the earlier one.
std::map<const DocumentWindowSlices*, DocumentWindowModel*>& made() {
  static std::map<const DocumentWindowSlices*, DocumentWindowModel*> record;
  return record;
}

}  // namespace

DocumentWindowModel& madeModel(const DocumentWindowSlices& window) {
  const auto found = made().find(&window);
  if (found == made().end()) {
    ADD_FAILURE() << "the slice was not made by the document kit, or its model is gone";
    std::abort();
  }
  return *found->second;
}

DocumentWindowSlices& sliceOf(DocumentWindowModel& model) {
  DocumentWindowSlices& slice = model;
  if (made().emplace(&slice, &model).second)
    QObject::connect(&model, &QObject::destroyed, [key = &slice] { made().erase(key); });
  return slice;
}

QPointer<DocumentWindowSlices> sliceOf(const QPointer<DocumentWindowModel>& model) {
  return model ? &sliceOf(*model) : nullptr;
}

std::vector<DocumentWindowSlices*> liveWindows(WindowRegistry& registry) {
  std::vector<DocumentWindowSlices*> slices;
  for (DocumentWindowModel* model : registry.all()) slices.push_back(&sliceOf(*model));
  return slices;
}

std::unique_ptr<DocumentWindowSlices> DocumentKit::window() { return makeWindow(services()); }

std::unique_ptr<DocumentWindowSlices> makeWindow(DocumentServices services) {
  auto model = std::make_unique<DocumentWindowModel>(std::move(services));
  sliceOf(*model);
  return model;
}

void setDocument(DocumentWindowSlices& window, Document* document) {
  madeModel(window).setDocument(document);
}
void setWindow(DocumentWindowSlices& window, QWindow* shown) { madeModel(window).setWindow(shown); }
void setPhase(DocumentWindowSlices& window, const DocumentPhase& phase) { madeModel(window).setPhase(phase); }
void setPlaying(DocumentWindowSlices& window, bool playing) { madeModel(window).setIsPlaying(playing); }
void setPlayhead(DocumentWindowSlices& window, std::int64_t time) { madeModel(window).setPlayhead(time); }

void load(DocumentWindowSlices& window, const QByteArray& projectJSON,
          const std::optional<QUrl>& packageURL) {
  madeModel(window).load(projectJSON, packageURL);
}

void openFile(DocumentWindowSlices& window, const QUrl& url) { madeModel(window).open(url); }

QByteArray projectJSONForSaving(const DocumentWindowSlices& window) {
  return madeModel(window).projectJSONForSaving();
}

bool apply(DocumentWindowSlices& window, const nlohmann::json& op, const std::optional<QString>& actionName) {
  return madeModel(window).apply(op, actionName) == DocumentWindowModel::ApplyOutcome::applied;
}

void setTrack(DocumentWindowSlices& window, const QString& id, const nlohmann::json& fields,
              const QString& actionName) {
  madeModel(window).setTrack(id, fields, actionName);
}

void setTransition(DocumentWindowSlices& window, const QString& id, const nlohmann::json& fields,
                   const QString& actionName) {
  madeModel(window).setTransition(id, fields, actionName);
}

void registerMedia(DocumentWindowSlices& window, const MediaAsset& asset, const QString& id) {
  madeModel(window).registerMedia(asset, id);
}

QCoro::Task<> addMedia(DocumentWindowSlices& window, std::vector<QUrl> urls, std::int64_t at,
                       std::optional<QString> track, QString via) {
  return madeModel(window).addMedia(std::move(urls), at, std::move(track), std::move(via));
}

DocumentExports& exportsOf(DocumentWindowSlices& window) { return madeModel(window).exports(); }

void setOutput(DocumentWindowSlices& window, const nlohmann::json& fields) {
  madeModel(window).setOutput(fields);
}

void setSelectedClipID(DocumentWindowSlices& window, const std::optional<QString>& id) {
  madeModel(window).setSelectedClipID(id);
}
void setSelectedClipIDs(DocumentWindowSlices& window, QSet<QString> ids) {
  madeModel(window).setSelectedClipIDs(std::move(ids));
}
void setExtendingSelection(DocumentWindowSlices& window, bool extending) {
  madeModel(window).setExtendingSelection(extending);
}
void setMedia(DocumentWindowSlices& window, std::map<QString, MediaAsset> media) {
  madeModel(window).setMedia(std::move(media));
}
void setMissingMedia(DocumentWindowSlices& window, std::map<QString, ProjectSnapshot::Asset> missing) {
  madeModel(window).setMissingMedia(std::move(missing));
}
void setOutputFrames(DocumentWindowSlices& window, std::vector<OutputFrameSummary> frames) {
  madeModel(window).outputFrameState().setFrames(std::move(frames));
}
void setStickerNotice(DocumentWindowSlices& window, const std::optional<QString>& notice) {
  madeModel(window).stickers().showNotice(notice);
}
void setCaptionEditRequest(DocumentWindowSlices& window, const std::optional<QString>& clipID) {
  madeModel(window).canvasToolState().setCaptionEditRequest(clipID);
}
void setEvidenceCanvas(DocumentWindowSlices& window, const std::optional<QImage>& canvas) {
  madeModel(window).canvasToolState().setEvidenceCanvas(canvas);
}

void open(DocumentWindowSlices& window, std::shared_ptr<EngineProject> project, Document* document) {
  DocumentWindowModel& model = madeModel(window);
  model.setDocument(document);
  model.setProject(std::move(project));
  model.refresh();
  model.setPhase(DocumentPhase::ready());
}

MediaAsset addStill(DocumentWindowSlices& model, const QString& id) {
  MediaAsset asset;
  asset.kind = MediaAsset::Kind::image;
  asset.url = QUrl::fromLocalFile("/nowhere/still.png");
  asset.name = "still.png";
  asset.width = 1920;
  asset.height = 1080;
  asset.duration = 3 * Flicks::perSecond;
  madeModel(model).apply({{"op", "asset.add"}, {"asset", asset.engineAsset(id)}});
  return asset;
}

}  // namespace zoetra::testing
