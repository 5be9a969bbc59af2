// The slice kit's functions: the one test source that knows the model behind the slices.
#include "DocumentSliceKit.h"

#include "App/Model/DocumentWindowModel.h"
#include "EditSliceKit.h"

namespace zoetra::testing {

namespace {
const DocumentWindowModel& modelOf(const DocumentSlice& window) {
  return static_cast<const DocumentWindowModel&>(window);
}
}  // namespace

// Every slice the kit hands out is a model it made.
DocumentWindowModel& modelOf(DocumentSlice& window) { return static_cast<DocumentWindowModel&>(window); }
DocumentSlice& sliceOf(DocumentWindowModel& model) { return model; }
QPointer<DocumentSlice> sliceOf(const QPointer<DocumentWindowModel>& model) { return model.data(); }

std::vector<DocumentSlice*> liveWindows(WindowRegistry& registry) {
  const std::vector<DocumentWindowModel*> models = registry.all();
  return {models.begin(), models.end()};
}

std::unique_ptr<DocumentSlice> DocumentKit::window() { return makeWindow(services()); }

std::unique_ptr<DocumentSlice> makeWindow(DocumentServices services) {
  return std::make_unique<DocumentWindowModel>(std::move(services));
}

void setDocument(DocumentSlice& window, Document* document) { modelOf(window).setDocument(document); }
void setWindow(DocumentSlice& window, QWindow* shown) { modelOf(window).setWindow(shown); }
void setPhase(DocumentSlice& window, const DocumentPhase& phase) { modelOf(window).setPhase(phase); }

void load(DocumentSlice& window, const QByteArray& projectJSON, const std::optional<QUrl>& packageURL) {
  modelOf(window).load(projectJSON, packageURL);
}

void openFile(DocumentSlice& window, const QUrl& url) { modelOf(window).open(url); }

QByteArray projectJSONForSaving(const DocumentSlice& window) {
  return modelOf(window).projectJSONForSaving();
}

bool apply(DocumentSlice& window, const nlohmann::json& op, const std::optional<QString>& actionName) {
  return modelOf(window).apply(op, actionName) == DocumentWindowModel::ApplyOutcome::applied;
}

void setTrack(DocumentSlice& window, const QString& id, const nlohmann::json& fields,
              const QString& actionName) {
  modelOf(window).setTrack(id, fields, actionName);
}

void setTransition(DocumentSlice& window, const QString& id, const nlohmann::json& fields,
                   const QString& actionName) {
  modelOf(window).setTransition(id, fields, actionName);
}

void registerMedia(DocumentSlice& window, const MediaAsset& asset, const QString& id) {
  modelOf(window).registerMedia(asset, id);
}

QCoro::Task<> addMedia(DocumentSlice& window, std::vector<QUrl> urls, std::int64_t at,
                       std::optional<QString> track, QString via) {
  return modelOf(window).addMedia(std::move(urls), at, std::move(track), std::move(via));
}

DocumentExports& exportsOf(DocumentSlice& window) { return modelOf(window).exports(); }

void setOutput(DocumentSlice& window, const nlohmann::json& fields) { modelOf(window).setOutput(fields); }

void open(DocumentSlice& window, std::shared_ptr<EngineProject> project, Document* document) {
  DocumentWindowModel& model = modelOf(window);
  model.setDocument(document);
  model.setProject(std::move(project));
  model.refresh();
  model.setPhase(DocumentPhase::ready());
}

MediaAsset addStill(DocumentSlice& model, const QString& id) {
  MediaAsset asset;
  asset.kind = MediaAsset::Kind::image;
  asset.url = QUrl::fromLocalFile("/nowhere/still.png");
  asset.name = "still.png";
  asset.width = 1920;
  asset.height = 1080;
  asset.duration = 3 * Flicks::perSecond;
  modelOf(model).apply({{"op", "asset.add"}, {"asset", asset.engineAsset(id)}});
  return asset;
}

}  // namespace zoetra::testing
