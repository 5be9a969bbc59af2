// Opening a document window's project: a media file made into a new project, a saved project
// loaded, how long opening took, and what the window offers its document and router.
#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

#include "App/Model/Exports/DocumentExports.h"
#include "App/Model/Media/DocumentMedia.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Undo/DocumentUndo.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "App/Shell/ZoetraPreferences.h"
#include "Base/FileError.h"
#include "Base/LongestJsonString.h"
#include "Base/PlatformError.h"
#include "Engine/SnapshotEnum.h"
#include "Integration/ZoetraEventSink.h"
#include "Media/OpenFailure.h"

namespace zoetra {

namespace {

Q_LOGGING_CATEGORY(lcOpening, "com.virovadivirur.zoetra.documents")

constexpr std::int64_t kDefaultRangeFlicks = 3'528'000'000;  // defaultRangeSeconds

// The engine's own sentence often names the project file already ("The project file is not valid
// JSON", "The project file is damaged (UnknownField)"): it is not named twice.
QString damagedFileMessage(const QString& description) {
  const QString damaged = QStringLiteral("The project file is damaged");
  const QString file = QStringLiteral("The project file ");
  if (description.startsWith(damaged)) return description;
  if (description.startsWith(file)) return damaged + QStringLiteral(": it ") + description.mid(file.size());
  return damaged + QStringLiteral(": ") + description;
}

// A project from a later version says so alone; the engine refusing the file means it is damaged.
QString loadFailureMessage(const std::exception_ptr& error) {
  const PlatformError platform = PlatformError::of(error);
  if (platform.domain == u"engine") {
    if (platform.code == static_cast<int>(EngineError::Kind::schemaFuture)) return userText(error);
    return damagedFileMessage(userText(error));
  }
  return QStringLiteral("The project couldn't be opened: ") + userText(error);
}

// The characters of the longest text of `json` when it holds more than any text Zoetra makes, else
// none. A project holding one was made by something else, and every step of opening it (reading,
// decoding, laying the text out again and again) would take the window for seconds to minutes and
// the memory of the machine. Each character takes a byte at least: most texts are told apart by
// their bytes alone.
std::optional<qsizetype> overlongText(const QByteArray& json) {
  if (longestJsonString(json) <= longestText) return std::nullopt;
  const qsizetype characters = longestJsonStringCharacters(json);
  return characters > longestText ? std::optional(characters) : std::nullopt;
}

}  // namespace

void DocumentWindowModel::noteOpening(const Phase& previous) {
  using Kind = Phase::Kind;
  if (phase_.kind == Kind::loading) {
    if (!openingSince_) openingSince_ = now_();
    return;
  }
  if (previous.kind != Kind::loading) return;
  if (phase_.kind != Kind::failed && phase_.kind != Kind::ready) return;
  const Clock::time_point end = now_();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - openingSince_.value_or(end)).count();
  if (phase_.kind == Kind::failed) {
    sink_->note(ZoetraEvent::projectOpenFailed(elapsed));
  } else {
    std::int64_t bytes = 0;
    if (const std::optional<MediaAsset> main = asset()) bytes = QFileInfo(main->url.toLocalFile()).size();
    sink_->note(ZoetraEvent::projectOpened(elapsed, bytes, openingKind_));
    sink_->reach(ZoetraEvent::Milestone::firstProject);
  }
  openingSince_.reset();
  openingKind_ = QStringLiteral("project");
}

void DocumentWindowModel::open(const QUrl& url) {
  // A file opened into a window that shows a project joins that project at the playhead.
  if (project_ && phase_.kind == Phase::Kind::ready) {
    addMedia({url}, playhead(), std::nullopt, QStringLiteral("open"));
    return;
  }
  setPhase(Phase::loading(url.fileName()));
  panels_->setBanner(std::nullopt);
  openTask(url);
}

QCoro::Task<> DocumentWindowModel::openTask(QUrl url) {
  QPointer<DocumentWindowModel> self(this);
  // The outcome always arrives on a later turn of the event loop: a file read before we wait for it
  // (a small image, a movie probed already) would otherwise end `open` ready inside the call, before
  // the window ever showed it loading.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!self) co_return;
  std::exception_ptr failure;
  QCoro::Task<std::optional<MediaAsset>> loading = DocumentMedia::loadCatching(url, &failure);
  std::optional<MediaAsset> loaded = co_await std::move(loading);
  if (!self) co_return;
  if (!failure) {
    try {
      openingKind_ = QString::fromLatin1(rawValue(loaded->kind));
      createProject(*loaded);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  setPhase(Phase::failed(openFailureMessage(url.toLocalFile(), failure)));
  sink_->noteFailure(QStringLiteral("media.open"), failure);
}

void DocumentWindowModel::createProject(const MediaAsset& asset) {
  // A file the reader measured as empty cannot give a canvas; it reads as unusable rather than
  // dividing by zero.
  if (asset.width <= 0 || asset.height <= 0) throw MediaAssetError(MediaAssetError::Failure::unreadable);
  const int w = std::min(asset.width, defaultOutputWidth);
  const int width = std::max(16, w);
  const double half = static_cast<double>(w) * asset.height / asset.width * 0.5;
  const int height = std::max(16, 2 * static_cast<int>(std::round(half)));

  auto project = std::make_shared<EngineProject>(width, height);
  const std::int64_t end = std::min(asset.duration, kDefaultRangeFlicks);
  const ZoetraPreferences& preferences = ZoetraPreferences::shared();
  const nlohmann::json batch = {
      {"op", "batch"},
      {"ops",
       {{{"op", "asset.add"}, {"asset", asset.engineAsset(QStringLiteral("a1"))}},
        {{"op", "track.add"},
         {"id", "t1"},
         {"name", (MediaAsset::displayName(asset.kind) + QStringLiteral(" 1")).toStdString()}},
        {{"op", "clip.add"},
         {"track", "t1"},
         {"clip", {{"id", "c1"}, {"asset", "a1"}, {"source_out", asset.duration}}}},
        {{"op", "output.set"},
         {"range_start", 0},
         {"range_end", end},
         {"fps_num", preferences.newProjectFPS()},
         {"fps_den", 1},
         {"colors", preferences.newProjectColors()},
         {"dither", std::string(rawValue(preferences.newProjectDither()))}}}}};
  // A new project as first saved is no edit: it gets no undo step.
  project->apply(batch);

  project_ = std::move(project);
  registerMedia(asset, QStringLiteral("a1"));
  setSelectedClipID(QStringLiteral("c1"));
  if (!refreshOrReport()) return;
  setPlayhead(0);
  preview_->show(0);
  setPhase(Phase::ready());
  if (window_) window_->setTitle(document_ ? document_->displayName() : asset.name);
  noteRecent_(asset.url);
  if (document_) document_->countChange();
}

void DocumentWindowModel::load(const QByteArray& projectJSON, const std::optional<QUrl>& packageURL) {
  packageURL_ = packageURL;
  if (const std::optional<qsizetype> longest = overlongText(projectJSON)) {
    const QString file = packageURL ? QStringLiteral("\u201c%1\u201d").arg(packageURL->toLocalFile())
                                    : QStringLiteral("The project");
    const QString refusal = QStringLiteral(
                                "%1 holds a text of %2 characters; no text Zoetra makes holds more than "
                                "%3 characters. It was made by something else and isn't opened.")
                                .arg(file)
                                .arg(*longest)
                                .arg(longestText);
    // As an open the router refuses: whoever started the process from a terminal reads why.
    qCWarning(lcOpening).noquote() << refusal;
    setPhase(Phase::failed(refusal));
    sink_->noteFailure(QStringLiteral("project.open"),
                       std::make_exception_ptr(std::system_error(make_error_code(FileError::unreadable))));
    return;
  }
  std::optional<ProjectSnapshot> decoded;
  try {
    project_ = std::make_shared<EngineProject>(projectJSON);
    const QByteArray saved = project_->save();
    decoded = ProjectSnapshot::decode(saved);
    undo_->remember(project_.get(), project_->revision(), saved);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    setPhase(Phase::failed(loadFailureMessage(failure)));
    sink_->noteFailure(QStringLiteral("project.open"), failure);
    return;
  }
  setSnapshot(decoded);
  if (decoded->assets.empty()) {
    setPhase(Phase::empty());
    return;
  }
  setPhase(Phase::loading(decoded->assets.front().name));
  mediaFiles_->resolveAll(decoded->assets);
}

bool DocumentWindowModel::isEmpty() const {
  return phase_.kind == Phase::Kind::empty || (phase_.kind == Phase::Kind::loading && phase_.text.isEmpty());
}

bool DocumentWindowModel::isReplaceable() const {
  // A closed window lives on until its deletion on a later turn: a file given to it then is lost.
  if (windowClosed_) return false;
  if (phase_.kind != Phase::Kind::empty && phase_.kind != Phase::Kind::failed) return false;
  if (document_ && document_->fileURL()) return false;
  return !project_;
}

QString DocumentWindowModel::title() const {
  if (const std::optional<MediaAsset> main = asset()) return main->name;
  return QStringLiteral("Zoetra");
}

QByteArray DocumentWindowModel::projectJSONForSaving() const {
  if (!project_)
    throw std::system_error(make_error_code(FileError::writeFailed), "There is no project to save");
  return undo_->savedProject(*project_);
}

void DocumentWindowModel::windowClosed() {
  windowClosed_ = true;
  setIsPlaying(false);
  preview_->pause();
  exports_->cancel();
  if (exports_->estimateTask()) exports_->estimateTask()->cancel();
}

}  // namespace zoetra
