// Test kit for document windows as the views hold them: the model's services with a sink and a
// defaults store of their own, a clock the test moves, a preview that records what it is asked and a
// window registry per test; the model comes as a slice, and the few operations only the model's owner
// has go through the kit's functions, so a view's test does not compile against the model's header.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "App/Document/Document.h"
#include "App/Document/WindowRegistry.h"
#include "App/Model/Exports/DocumentExports.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentServices.h"
#include "App/Model/Window/DocumentWindowSlices.h"
#include "Engine/EngineProject.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {
class DocumentWindowModel;
}  // namespace zoetra

namespace zoetra::testing {

// Every call the model makes, in order, as text ("show 12", "play", "rate -1" ...).
class RecordingPreview : public DocumentPreview {
 public:
  struct Record {
    std::vector<std::string> calls;
    std::function<void(std::int64_t)> onPlaybackTime;
    double rate = 1;
    int configured = 0;
    std::map<std::uint32_t, ExportSourceInfo> lastMedia;
    std::optional<QImage> canvas;  // what snapshotCanvas hands out
    std::shared_ptr<PreviewQuantizer> gifSession;
    // Runs as configure begins; a throw there fails the model's refresh at its last step.
    std::function<void()> onConfigure;
  };

  explicit RecordingPreview(std::shared_ptr<Record> record) : record_(std::move(record)) {}

  void configure(std::shared_ptr<EngineProject>, const ProjectSnapshot&,
                 const std::map<std::uint32_t, ExportSourceInfo>& media) override {
    if (record_->onConfigure) record_->onConfigure();
    ++record_->configured;
    record_->lastMedia = media;
    record_->calls.push_back("configure");
  }
  void show(std::int64_t time) override { record_->calls.push_back("show " + std::to_string(time)); }
  void play() override { record_->calls.push_back("play"); }
  void pause() override {
    record_->rate = 1;
    record_->calls.push_back("pause");
  }
  double shuttleRate() const override { return record_->rate; }
  void setShuttleRate(double rate) override {
    record_->rate = rate;
    record_->calls.push_back("rate " + std::to_string(static_cast<int>(rate)));
  }
  void setSourceClip(const std::optional<QString>& clipID) override {
    record_->calls.push_back("source " + (clipID ? clipID->toStdString() : std::string("none")));
  }
  void setOnPlaybackTime(std::function<void(std::int64_t)> onPlaybackTime) override {
    record_->onPlaybackTime = std::move(onPlaybackTime);
  }
  std::optional<QImage> snapshotCanvas() const override { return record_->canvas; }
  void setGifSession(std::shared_ptr<PreviewQuantizer> session) override {
    record_->calls.push_back(session ? "gif session" : "gif none");
    record_->gifSession = std::move(session);
  }

 private:
  std::shared_ptr<Record> record_;
};

// Owns what a model is made with; the model itself is made by model().
class DocumentKit {
 public:
  using Clock = std::chrono::steady_clock;

  DocumentKit()
      : defaults(std::make_shared<DefaultsStore>(folder.filePath("defaults.json"))),
        sink(Environment{}, std::make_shared<DefaultsStore>(folder.filePath("sink.json"))) {}

  // What the kit's models are made with: its sink, defaults, clock, a recording preview, its
  // registry, the apply observer and a recent list of its own.
  DocumentServices services() {
    DocumentServices services;
    services.sink = &sink;
    services.defaults = defaults;
    services.now = [this] { return time; };
    services.preview = std::make_unique<RecordingPreview>(preview);
    services.registry = &registry;
    services.textMeasure = textMeasure;
    services.applyObserver = [this](const nlohmann::json& op, const std::optional<QString>& name,
                                    const std::optional<QString>& key) {
      applied.push_back({op, name, key});
    };
    services.noteRecent = [this](const QUrl& url) { recent.push_back(url); };
    services.openElsewhere = [this](const QUrl& url) { openedElsewhere.push_back(url); };
    services.chooseFiles = [this](const OpenPanelRequest& request) {
      panels.push_back(request);
      return chosen;
    };
    services.stickerNoticeDuration = stickerNoticeDuration;
    services.decodeStill = decodeStill;
    return services;
  }

  // The model itself, for the model's own tests (DocumentTestKit.h defines it).
  std::unique_ptr<DocumentWindowModel> model();
  // A model seen as the views see it, made in the kit's one source that knows the model.
  std::unique_ptr<DocumentWindowSlices> window();
  // The model as `Held`: itself (DocumentTestKit.h) or the slice the views see.
  template <class Held>
  std::unique_ptr<Held> make() {
    if constexpr (std::is_same_v<Held, DocumentWindowSlices>)
      return window();
    else
      return model();
  }

  void advance(double seconds) {
    time += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  // Names of the delivered events, oldest first, each followed by its string properties in key
  // order: "view.changed control=inspector value=hidden".
  std::vector<std::string> events() const {
    std::vector<std::string> lines;
    for (const ZoetraEvent& event : sink.delivered()) {
      std::string line = event.name().toStdString();
      for (const auto& [key, value] : event.properties()) {
        if (const auto* text = std::get_if<QString>(&value))
          line += " " + key.toStdString() + "=" + text->toStdString();
      }
      lines.push_back(line);
    }
    return lines;
  }

  // Every operation handed to apply, in order, with its undo name and merge key.
  struct Applied {
    nlohmann::json op;
    std::optional<QString> actionName;
    std::optional<QString> coalesce;
  };
  std::vector<Applied> applied;
  // Files handed to the desktop's recent documents, in order.
  std::vector<QUrl> recent;
  // Files handed to the router to open in documents or windows of their own, in order.
  std::vector<QUrl> openedElsewhere;
  // The open panels shown, and what each of them answers (nothing: cancelled).
  std::vector<OpenPanelRequest> panels;
  std::vector<QUrl> chosen;
  std::chrono::milliseconds stickerNoticeDuration{4000};

  QTemporaryDir folder;
  std::shared_ptr<DefaultsStore> defaults;
  ZoetraEventSink sink;
  WindowRegistry registry;
  std::shared_ptr<RecordingPreview::Record> preview = std::make_shared<RecordingPreview::Record>();
  Clock::time_point time = Clock::time_point(std::chrono::hours(1));
  TextMeasure textMeasure;  // none: the caption renderer's layout
  // None: the model's own still decoder.
  std::function<std::optional<QImage>(const QUrl&)> decodeStill;
};

// One turn of the event loop: what separates two user actions.
inline void nextTurn() { QCoreApplication::processEvents(); }

// A project `seconds` long: one adjustment clip per track, "c<i>" on "t<i>", the first lasting the
// whole project and the others half of it; the export range is the whole project.
inline std::shared_ptr<EngineProject> adjustmentProject(double seconds, int tracks = 1) {
  const std::int64_t length = Flicks::from(seconds);
  nlohmann::json document = {{"schema_version", 10}, {"tracks", nlohmann::json::array()}};
  for (int t = 0; t < tracks; ++t) {
    nlohmann::json clip = {
        {"id", "c" + std::to_string(t)}, {"adjust", true}, {"source_out", t == 0 ? length : length / 2}};
    document["tracks"].push_back({{"id", "t" + std::to_string(t)}, {"clips", {clip}}});
  }
  auto project = std::make_shared<EngineProject>(QByteArray::fromStdString(document.dump()));
  project->apply(nlohmann::json{{"op", "output.set"}, {"range_start", 0}, {"range_end", length}});
  return project;
}

// A window model made with `services`, seen as the views see it. The kit keeps a record of the
// model it made for the slice while the model lives; the kit's functions below reach the model
// through that record, never by casting the slice.
std::unique_ptr<DocumentWindowSlices> makeWindow(DocumentServices services);
// The model the kit made for `window`, for the library's calls typed on the model itself; a slice
// the kit did not make (or whose model is gone) fails the test and aborts it.
DocumentWindowModel& madeModel(const DocumentWindowSlices& window);
// The model that a document or window hands out (or a model test made), as a slice; the kit keeps
// a record of it from now on, as of the models it made.
DocumentWindowSlices& sliceOf(DocumentWindowModel& model);
QPointer<DocumentWindowSlices> sliceOf(const QPointer<DocumentWindowModel>& model);
// The registry's live models, as slices.
std::vector<DocumentWindowSlices*> liveWindows(WindowRegistry& registry);

// What the model's owner does to it (the document, the router, the window), for a model held as a
// slice; each does what the model's operation of that name does.
void setDocument(DocumentWindowSlices& window, Document* document);
void setWindow(DocumentWindowSlices& window, QWindow* shown);
void setPhase(DocumentWindowSlices& window, const DocumentPhase& phase);
// The playing flag alone, as the window's parts write it; the preview is not asked.
void setPlaying(DocumentWindowSlices& window, bool playing);
// The playhead alone, as the window's parts move it: no pause, no clamping, the preview not asked.
void setPlayhead(DocumentWindowSlices& window, std::int64_t time);
void load(DocumentWindowSlices& window, const QByteArray& projectJSON, const std::optional<QUrl>& packageURL);
void openFile(DocumentWindowSlices& window, const QUrl& url);
QByteArray projectJSONForSaving(const DocumentWindowSlices& window);
// The model's one edit path, as menus, the harness and other views reach it; whether it applied.
bool apply(DocumentWindowSlices& window, const nlohmann::json& op,
           const std::optional<QString>& actionName = std::nullopt);
// The track's or transition's fields written as the engine names them.
void setTrack(DocumentWindowSlices& window, const QString& id, const nlohmann::json& fields,
              const QString& actionName);
void setTransition(DocumentWindowSlices& window, const QString& id, const nlohmann::json& fields,
                   const QString& actionName);
void registerMedia(DocumentWindowSlices& window, const MediaAsset& asset, const QString& id);
QCoro::Task<> addMedia(DocumentWindowSlices& window, std::vector<QUrl> urls, std::int64_t at,
                       std::optional<QString> track, QString via);
// The window's export jobs with their setters, which the views never reach.
DocumentExports& exportsOf(DocumentWindowSlices& window);
// The output's fields written as the engine names them.
void setOutput(DocumentWindowSlices& window, const nlohmann::json& fields);

// The published state as the model and its parts write it, which no view reaches, for a test that
// builds what a view shows; each is the model's setter of that name.
void setSelectedClipID(DocumentWindowSlices& window, const std::optional<QString>& id);
void setSelectedClipIDs(DocumentWindowSlices& window, QSet<QString> ids);
void setExtendingSelection(DocumentWindowSlices& window, bool extending);
void setMedia(DocumentWindowSlices& window, std::map<QString, MediaAsset> media);
void setMissingMedia(DocumentWindowSlices& window, std::map<QString, ProjectSnapshot::Asset> missing);
void setOutputFrames(DocumentWindowSlices& window, std::vector<OutputFrameSummary> frames);
// The stickers part's notice, as its imports show it.
void setStickerNotice(DocumentWindowSlices& window, const std::optional<QString>& notice);
void setCaptionEditRequest(DocumentWindowSlices& window, const std::optional<QString>& clipID);
void setEvidenceCanvas(DocumentWindowSlices& window, const std::optional<QImage>& canvas);

// A ready model on `project`, refreshed, with a document attached.
void open(DocumentWindowSlices& window, std::shared_ptr<EngineProject> project, Document* document);

// A ready model on an adjustment project with a document attached, held as the model itself or as
// the views' slice; separate user actions are separated by nextTurn().
template <class Held>
struct ReadyKit {
  DocumentKit kit;
  std::unique_ptr<Held> model = kit.make<Held>();
  Document document;

  explicit ReadyKit(double seconds = 10, int tracks = 1) {
    open(*model, adjustmentProject(seconds, tracks), &document);
  }
  QUndoStack& undo() { return document.undoStack(); }
};

struct ReadyWindow : ReadyKit<DocumentWindowSlices> {
  using ReadyKit::ReadyKit;
};

}  // namespace zoetra::testing
