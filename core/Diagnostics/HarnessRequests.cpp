// The media, captions and stickers a harness run asks for, added through the document model's own
// operations, each at most once per process.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <chrono>
#include <memory>

#include "App/Model/Panels/WindowPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/PreciseSleep.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

constexpr int stickerPolls = 100;
constexpr std::chrono::milliseconds stickerPoll{20};

// The one media adding of the process; every caller awaits the same one.
std::optional<QFuture<void>>& mediaTask() {
  static std::optional<QFuture<void>> task;
  return task;
}

bool& overlaysAdded() {
  static bool added = false;
  return added;
}

QString variable(const Environment& environment, const char* name) {
  return environmentValue(environment, QString::fromLatin1(name));
}

size_t clipCount(const DocumentWindowModel& model) {
  size_t count = 0;
  if (const std::optional<ProjectSnapshot>& snapshot = model.snapshot()) {
    for (const ProjectSnapshot::Track& track : snapshot->tracks) count += track.clips.size();
  }
  return count;
}

QCoro::Task<> addMedia(QPointer<DocumentWindowModel> model, std::vector<MediaRequest> requests,
                       std::shared_ptr<QPromise<void>> done) {
  for (const MediaRequest& request : requests) {
    if (!model) break;
    std::vector<QUrl> urls{fileURL(request.path)};
    QCoro::Task<> adding =
        model->addMedia(std::move(urls), request.start, std::nullopt, QStringLiteral("panel"));
    co_await adding;
  }
  if (model) model->zoomToFit(model->panels().timelineWidth());
  done->finish();
}

void applyStyle(DocumentWindowModel& model, const QStringList& words) {
  if (words.isEmpty() || !model.selectedClipID()) return;
  const QString id = *model.selectedClipID();
  for (const ProjectSnapshot::Clip& clip : model.allClips()) {
    if (clip.id != id || !clip.text) continue;
    ProjectSnapshot::Text text = *clip.text;
    for (const QString& word : words) {
      if (word == QLatin1String("bold")) text.weight = 700;
      if (word == QLatin1String("italic")) text.italic = true;
    }
    model.setText(id, text, QStringLiteral("Edit Text"));
    return;
  }
}

}  // namespace

std::vector<MediaRequest> mediaRequests(const QString& value) {
  std::vector<MediaRequest> requests;
  for (const QString& piece : value.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    const qsizetype at = piece.indexOf(QLatin1Char('@'));
    MediaRequest request{at < 0 ? piece : piece.left(at), 0};
    if (request.path.isEmpty()) continue;
    if (at >= 0) {
      // A start that cannot be a flick count starts at 0 rather than ending the run.
      if (const std::optional<double> seconds = finiteDecimal(piece.mid(at + 1)))
        request.start = flicks(*seconds).value_or(0);
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

std::vector<CaptionRequest> captionRequests(const QString& value) {
  std::vector<CaptionRequest> requests;
  for (const QString& piece : value.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    const qsizetype colon = piece.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon + 1 >= piece.size()) continue;
    const QString placement = piece.left(colon);
    CaptionRequest request;
    if (placement == QLatin1String("title")) request.preset = ProjectSnapshot::TextPreset::title;
    if (placement == QLatin1String("bottom")) request.preset = ProjectSnapshot::TextPreset::bottom;
    request.text = piece.mid(colon + 1);
    requests.push_back(std::move(request));
  }
  return requests;
}

std::optional<std::pair<std::int64_t, std::int64_t>> exportRange(const QString& value) {
  std::vector<std::int64_t> numbers;
  for (const QString& piece : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const std::optional<double> seconds = finiteDecimal(piece);
    if (!seconds) continue;
    // Flick counts outside 64 bits are not a range anyone asked for: the range stays.
    const std::optional<std::int64_t> at = flicks(*seconds);
    if (!at) return std::nullopt;
    numbers.push_back(*at);
  }
  if (numbers.size() != 2) return std::nullopt;
  return std::pair{numbers[0], numbers[1]};
}

// The model is read before the first suspension only.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<> addRequestedMedia(DocumentWindowModel& model) {
  const QString value = variable(processEnvironment(), "ZOETRA_ADD_MEDIA");
  if (value.isEmpty()) co_return;
  if (!mediaTask()) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    mediaTask() = done->future();
    // Stored before its first suspension, so an overlapping caller waits for this one.
    addMedia(QPointer<DocumentWindowModel>(&model), mediaRequests(value), done);
  }
  QFuture<void> task = *mediaTask();
  co_await task;
}

// The model is read before the first suspension, then through `self`.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<> addRequestedOverlays(DocumentWindowModel& model) {
  if (overlaysAdded()) co_return;
  overlaysAdded() = true;
  const Environment environment = processEnvironment();
  QPointer<DocumentWindowModel> self(&model);
  const QStringList style =
      variable(environment, "ZOETRA_TEXT_STYLE").split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const CaptionRequest& caption : captionRequests(variable(environment, "ZOETRA_ADD_TEXT"))) {
    model.addText(caption.preset, caption.text);
    applyStyle(model, style);
  }
  for (const QString& path :
       variable(environment, "ZOETRA_ADD_STICKER").split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    if (!self) co_return;
    const size_t before = self->allClips().size();
    self->addSticker(fileURL(path), QStringLiteral("picker"));
    // The sticker is added by a task of its own; an unreadable one only costs the wait.
    for (int poll = 0; poll < stickerPolls && self && clipCount(*self) == before; ++poll) {
      co_await sleepPrecisely(stickerPoll);
    }
  }
}

#ifdef ZT_TEST_HOOKS
void resetRequestsForTesting() {
  mediaTask().reset();
  overlaysAdded() = false;
}
#endif

}  // namespace zoetra::ZoetraEvidenceHarness
