// The scripted document steps, each through the document model's own operations, and the readers of
// their values. Every number is read as a finite decimal, so "nan" and "inf" skip their step.
#include "Diagnostics/ScriptedSteps.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Frames/OutputFrames.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/JsonText.h"
#include "Base/PreciseSleep.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

using Snapshot = ProjectSnapshot;
using std::chrono::milliseconds;

// Each step reads its own variables from the environment and does nothing when they are missing or
// malformed, so steps combine freely. runSteps() fixes their order: split, added media and
// overlays, effects, then arrangement. After that either a measurement takes over and ends the
// run, or the window, selection, panel, crop and frame steps follow. The readers at the end turn
// text into values and give nothing for text they cannot use. The model can go away while a step
// is suspended, so it is checked again after those waits.
constexpr milliseconds laneScrollWait{500};
// Window sizes the platform can make; anything else would only be clamped or refused.
constexpr double smallestSide = 1;
constexpr double largestSide = 16'384;

// The task's reading of the environment it was given; an on/off variable counts only as "1".
struct Steps {
  // Only borrowed: the environment has to outlive this reader.
  const Environment& environment;

  bool has(const char* name) const { return environment.contains(QString::fromLatin1(name)); }
  QString value(const char* name) const { return environmentValue(environment, QString::fromLatin1(name)); }
  bool on(const char* name) const { return isOne(environment, QString::fromLatin1(name)); }
};

// Looks at the first track only: if that one is empty, clips on later tracks are not considered.
// The result is a copy and stays valid through later edits.
std::optional<Snapshot::Clip> firstClip(const DocumentWindowModel& model) {
  const std::optional<Snapshot>& snapshot = model.snapshot();
  if (!snapshot || snapshot->tracks.empty() || snapshot->tracks.front().clips.empty()) return std::nullopt;
  return snapshot->tracks.front().clips.front();
}

// The selected clip, else the first clip.
std::optional<QString> targetClip(const DocumentWindowModel& model) {
  if (model.selectedClipID()) return model.selectedClipID();
  if (const std::optional<Snapshot::Clip> first = firstClip(model)) return first->id;
  return std::nullopt;
}

void split(DocumentWindowModel& model, const Steps& steps) {
  if (!steps.has("ZOETRA_SPLIT_AT")) return;
  const std::optional<std::int64_t> at = secondsValue(steps.value("ZOETRA_SPLIT_AT"));
  const std::optional<Snapshot::Clip> first = firstClip(model);
  // Both are needed before anything is touched, so a bad time leaves selection and playhead as
  // they were.
  if (!at || !first) return;
  model.selectClip(first->id);
  model.transport().seek(*at);
  model.splitAtPlayhead();
  if (!steps.has("ZOETRA_ADD_TRANSITION")) return;
  if (const auto kind = named<Snapshot::TransitionKind>(steps.value("ZOETRA_ADD_TRANSITION"))) {
    // Selects by the id read before the split, whatever selection the split left behind.
    model.selectClip(first->id);
    model.addTransition(*kind);
  }
}

void effects(DocumentWindowModel& model, const Steps& steps) {
  if (steps.has("ZOETRA_TEXT_ANIMATION")) {
    const std::optional<TextAnimation> animation = textAnimationFromRaw(steps.value("ZOETRA_TEXT_ANIMATION"));
    // Needs a clip already selected; unlike the filters and animations below, it does not fall
    // back to the first clip.
    if (animation && model.selectedClipID()) model.applyTextAnimation(*model.selectedClipID(), *animation);
  }
  if (steps.has("ZOETRA_ADD_FILTERS")) {
    if (const std::optional<QString> target = targetClip(model)) {
      for (const QString& piece : commaList(steps.value("ZOETRA_ADD_FILTERS"))) {
        // An unknown name skips just its own piece, and the others are still added in the order
        // given.
        if (const auto kind = named<Snapshot::FilterKind>(piece)) model.addFilter(*target, *kind);
      }
      model.selectClip(*target);
    }
  }
  if (steps.has("ZOETRA_ADD_ANIMATIONS")) {
    if (const std::optional<QString> target = targetClip(model)) {
      for (const QString& piece : commaList(steps.value("ZOETRA_ADD_ANIMATIONS"))) {
        // A piece is a kind with an optional phase after a colon. Without a phase, or with an
        // unknown one, the animation is still added and its phase is left open.
        const QStringList parts = piece.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        const auto kind = named<Snapshot::AnimationKind>(parts.front());
        if (!kind) continue;
        const std::optional<Snapshot::AnimationPhase> phase =
            parts.size() > 1 ? named<Snapshot::AnimationPhase>(parts[1]) : std::nullopt;
        model.addAnimation(*target, *kind, phase);
      }
      model.selectClip(*target);
    }
  }
  if (steps.on("ZOETRA_CINEMAGRAPH")) {
    if (const std::optional<Snapshot::Clip> first = firstClip(model)) {
      // Seconds that cannot be a time skip only the seek.
      if (steps.has("ZOETRA_SEEK")) {
        if (const std::optional<std::int64_t> at = secondsValue(steps.value("ZOETRA_SEEK")))
          model.transport().seek(*at);
      }
      model.makeCinemagraph(first->id);
    }
  }
}

void arrange(DocumentWindowModel& model, const Steps& steps) {
  if (steps.on("ZOETRA_MEDIA_BIN")) model.panelState().setMediaBinVisible(true);
  if (steps.has("ZOETRA_TIMELINE_ZOOM")) {
    // No zoom at or below 0: the timeline divides by it. Others are stored as they are.
    const std::optional<double> zoom = finiteDecimal(steps.value("ZOETRA_TIMELINE_ZOOM"));
    // Setting the zoom it already has is skipped.
    if (zoom && *zoom > 0 && model.viewport().zoom() != *zoom) model.viewport().setZoom(*zoom);
  }
  if (steps.has("ZOETRA_SEEK")) {
    if (const std::optional<std::int64_t> at = secondsValue(steps.value("ZOETRA_SEEK")))
      model.transport().seek(*at);
  }
  if (steps.has("ZOETRA_LAYER_TRANSFORM")) {
    const auto numbers = numberList(steps.value("ZOETRA_LAYER_TRANSFORM"), 4);
    // Acts on the selected clip alone, so without a selection the numbers are ignored.
    const std::optional<Snapshot::Clip> selected = model.selectedClip();
    if (numbers && selected) {
      const std::vector<double>& n = *numbers;
      model.setTransform(selected->id, Snapshot::Transform{n[0], n[1], n[2], n[3]},
                         QStringLiteral("Move Layer"));
    }
  }
  if (steps.on("ZOETRA_STICKER_PICKER")) model.panelState().setStickerPickerVisible(true);
  if (steps.on("ZOETRA_EXPORT_SHEET")) model.exportOperations().setExportSheetVisible(true);
  if (steps.on("ZOETRA_GIF_PREVIEW")) model.exportOperations().setGIFPreview(true);
}

void resize(DocumentWindowModel& model, const Steps& steps) {
  if (!steps.has("ZOETRA_WINDOW_SIZE")) return;
  const auto size = numberList(steps.value("ZOETRA_WINDOW_SIZE"), 2);
  if (!size) return;
  for (const double side : *size) {
    // One side out of range drops the whole request: 800,20000 leaves the window as it is instead
    // of changing its width alone.
    if (side < smallestSide || side > largestSide) return;
  }
  if (QWindow* window = model.window()) {
    // Halves round away from zero, so 1279.5 becomes 1280.
    window->resize(int(std::lround((*size)[0])), int(std::lround((*size)[1])));
  }
}

void select(DocumentWindowModel& model, const Steps& steps) {
  if (!steps.has("ZOETRA_SELECT_CLIP")) return;
  const std::optional<std::int64_t> index = clipIndex(steps.value("ZOETRA_SELECT_CLIP"));
  std::vector<Snapshot::Clip> clips = model.allClips();
  // Checked while still signed: a negative index cast to an unsigned type would turn into a huge
  // one.
  if (!index || *index < 0 || *index >= std::int64_t(clips.size())) return;
  // The index counts clips by start time across the tracks, with the id deciding between equal
  // starts, so the same number picks the same clip each run. With starts 5, 0 and 2, index 1 is
  // the clip at 2.
  std::stable_sort(clips.begin(), clips.end(), [](const Snapshot::Clip& a, const Snapshot::Clip& b) {
    return a.start != b.start ? a.start < b.start : a.id < b.id;
  });
  model.selectClip(clips[std::size_t(*index)].id);
  model.panelState().setInspector(InspectorTab::clip);
}

void panels(DocumentWindowModel& model, const Steps& steps) {
  if (steps.has("ZOETRA_EXPORT_OUTPUT_UI")) {
    const nlohmann::json fields = parseJsonOrDiscarded(steps.value("ZOETRA_EXPORT_OUTPUT_UI").toUtf8());
    // Text that is not JSON, and JSON that is not an object, changes nothing.
    if (fields.is_object()) model.setOutput(fields);
  }
  if (steps.has("ZOETRA_INSPECTOR")) {
    if (const std::optional<InspectorTab> tab = inspectorTabFromRaw(steps.value("ZOETRA_INSPECTOR")))
      model.panelState().setInspector(*tab);
  }
}

void crop(DocumentWindowModel& model, const Steps& steps) {
  if (!steps.has("ZOETRA_CROP")) return;
  // Cropping begins even when the numbers are unusable; the draft then stays as beginCrop() made
  // it.
  model.beginCrop();
  if (const auto numbers = numberList(steps.value("ZOETRA_CROP"), 4)) {
    const double x = (*numbers)[0], y = (*numbers)[1], w = (*numbers)[2], h = (*numbers)[3];
    // The rectangle is built from two corner drags, each given as a shift. The first moves the top
    // left corner in by x and y. The second starts from the draft this leaves and moves the bottom
    // right corner, which still lies at 1: with x 0.1 and w 0.5 the right edge belongs at 0.6, a
    // shift of -0.4.
    model.dragCrop(Snapshot::Crop::full(), crop::Handle::topLeft, x, y);
    model.dragCrop(model.cropDraft().value_or(Snapshot::Crop::full()), crop::Handle::bottomRight, x + w - 1,
                   y + h - 1);
  }
  if (steps.on("ZOETRA_CROP_APPLY")) model.applyCrop();
}

void editFrames(DocumentWindowModel& model, const Steps& steps) {
  if (!steps.on("ZOETRA_FRAME_EDITS")) return;
  const std::vector<OutputFrameSummary> frames = model.outputFrames().frames();
  // Index 5 is used below, and a list of six or fewer frames is left alone.
  if (frames.size() <= 6) return;
  // The times come from a list copied before the first edit, so the frame edited next is the sixth
  // of the original frames, not the sixth after the drop.
  model.editFrames({frames[2].time, frames[3].time}, {{"drop", true}}, QStringLiteral("Drop Frames"));
  model.editFrames({frames[5].time}, {{"delay_cs", 60}}, QStringLiteral("Set Frame Delay"));
}

}  // namespace

// Converts seconds to flicks, 705,600,000 to the second: 1.5 becomes 1,058,400,000.
std::optional<std::int64_t> secondsValue(const QString& value) {
  const std::optional<double> seconds = finiteDecimal(value);
  if (!seconds) return std::nullopt;
  return flicks(*seconds);
}

// Empty pieces are dropped, so "a,,b" has two entries. Spaces around a piece are kept.
QStringList commaList(const QString& value) { return value.split(QLatin1Char(','), Qt::SkipEmptyParts); }

std::optional<std::vector<double>> numberList(const QString& value, std::size_t count) {
  std::vector<double> numbers;
  for (const QString& piece : commaList(value)) {
    // A piece that is not a number is passed over, and only the final count decides. For a count
    // of 2, "1,x,2" gives 1 and 2, while "1,2,3" gives nothing.
    if (const std::optional<double> number = finiteDecimal(piece)) numbers.push_back(*number);
  }
  if (numbers.size() != count) return std::nullopt;
  return numbers;
}

// Takes a whole decimal number with one optional sign: "+3" is 3 and "-2" is -2, while "--2",
// "2a", an empty text and a number too large for 64 bits give nothing.
std::optional<std::int64_t> clipIndex(const QString& value) {
  const QByteArray text = value.toLatin1();
  const char* first = text.constData();
  const char* last = first + text.size();
  const bool negative = first != last && *first == '-';
  // from_chars accepts no plus sign, so the sign is stepped over here and the minus applied at the
  // end.
  if (first != last && (*first == '+' || *first == '-')) ++first;
  // One sign at most: from_chars would take a second minus.
  if (first == last || *first < '0' || *first > '9') return std::nullopt;
  std::int64_t index = 0;
  const auto [end, error] = std::from_chars(first, last, index);
  if (error != std::errc() || end != last) return std::nullopt;
  return negative ? -index : index;
}

// For the listed variables presence alone is enough, even with an unusable value; the step itself
// then decides what to do with it.
bool requestsScriptedSteps(const Environment& environment) {
  for (const char* name :
       {"ZOETRA_EXPORT_OUTPUT_UI", "ZOETRA_INSPECTOR", "ZOETRA_CROP", "ZOETRA_ADD_MEDIA", "ZOETRA_MEDIA_BIN",
        "ZOETRA_SELECT_CLIP", "ZOETRA_SEEK", "ZOETRA_TIMELINE_ZOOM", "ZOETRA_ADD_TEXT", "ZOETRA_ADD_STICKER",
        "ZOETRA_STICKER_PICKER", "ZOETRA_EXPORT_SHEET", "ZOETRA_SPLIT_AT", "ZOETRA_TEXT_ANIMATION",
        "ZOETRA_ADD_FILTERS", "ZOETRA_ADD_ANIMATIONS", "ZOETRA_CINEMAGRAPH", "ZOETRA_WINDOW_SIZE"}) {
    if (environment.contains(QString::fromLatin1(name))) return true;
  }
  // The preview is a switch, so it has to be "1" and not merely present.
  if (isOne(environment, QStringLiteral("ZOETRA_GIF_PREVIEW"))) return true;
  const QString scenario = environmentValue(environment, QStringLiteral("ZOETRA_MEASURE"));
  // These two scenarios are driven from within the steps, so they need the run even when no step
  // is set.
  return scenario == QLatin1String("scrub") || scenario == QLatin1String("timeline-playback");
}

QCoro::Task<> runScriptedSteps(Environment environment, Measurement measure) {
  QPointer<DocumentWindowModel> model(co_await waitForReadyDocument());
  if (!model) co_return;
  QCoro::Task<> running = runSteps(*model, std::move(environment), std::move(measure));
  co_await std::move(running);
}

// The model is only made a guarded pointer, before the first suspension.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<> runSteps(DocumentWindowModel& document, Environment environment, Measurement measure) {
  QPointer<DocumentWindowModel> model(&document);
  // Refers to the by-value parameter, which lives in the coroutine's frame and so stays valid
  // across the suspensions.
  const Steps steps{environment};
  // Comes before the added media, so the first clip is the one the document opened with. Its seek
  // can be replaced later by the one in arrange().
  split(*model, steps);
  co_await addRequestedMedia(*model);
  if (!model) co_return;
  co_await addRequestedOverlays(*model);
  if (!model) co_return;
  // Follows the media and overlays, so that a clip they add or select can be the target.
  effects(*model, steps);
  arrange(*model, steps);

  const QString scenario = steps.value("ZOETRA_MEASURE");
  // With an output to write to, the measurement ends the run: the resize, lane scroll, selection,
  // panel, crop and frame steps below are not taken.
  if ((scenario == QLatin1String("scrub") || scenario == QLatin1String("timeline-playback")) &&
      steps.has("ZOETRA_MEASURE_OUTPUT")) {
    const QUrl output = fileURL(steps.value("ZOETRA_MEASURE_OUTPUT"));
    // A caller can pass its own measurement in; otherwise the harness runs its own with a context
    // that carries this environment.
    if (measure) {
      QCoro::Task<> measuring = measure(scenario, *model, output);
      co_await std::move(measuring);
    } else {
      ZoetraMeasure::Context context;
      context.environment = environment;
      QCoro::Task<> measuring = ZoetraEvidenceHarness::measure(scenario, *model, output, context);
      co_await std::move(measuring);
    }
    co_return;
  }

  resize(*model, steps);
  if (steps.has("ZOETRA_LANE_SCROLL")) {
    // The number is read before the wait, so an unusable one costs no delay.
    if (const std::optional<double> scroll = finiteDecimal(steps.value("ZOETRA_LANE_SCROLL"))) {
      co_await sleepPrecisely(laneScrollWait);
      if (!model) co_return;
      model->scrollLanes(*scroll);
    }
  }
  select(*model, steps);
  // Comes after select(), which opens the clip inspector, so that an inspector asked for by name
  // has the last word.
  panels(*model, steps);
  crop(*model, steps);
  editFrames(*model, steps);
}

}  // namespace zoetra::ZoetraEvidenceHarness
