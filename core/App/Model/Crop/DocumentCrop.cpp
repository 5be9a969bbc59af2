// The crop session: the draft follows handle drags, nudges and the chosen aspect, and is
// committed as one step that also gives the canvas the crop's proportions.
#include "App/Model/Crop/DocumentCrop.h"

#include <nlohmann/json.hpp>

#include "App/Edits/ClipEdits.h"
#include "App/Model/Shared/PartHost.h"
#include "Integration/ZoetraEventSink.h"
#include "Playback/DocumentPreview.h"

namespace zoetra {

// Runs a crop session around an optional draft rectangle whose presence is crop mode. begin copies
// the framing clip's crop into the draft, the aspect, drag and nudge operations replace it using
// the source size, and apply or cancel clears it. The session does not remember the clip it began
// with: framingClip asks the host anew each time, which is why begin also selects the clip. Draft
// changes go through setDraft so that views hear of them.
DocumentCrop::DocumentCrop(PartHost& host, ZoetraEventSink& sink) : host_(host), sink_(sink) {}

void DocumentCrop::setDraft(const std::optional<ProjectSnapshot::Crop>& crop) {
  draft_ = crop;
  emit draftChanged();
}

void DocumentCrop::setAspectFlag(CropAspect aspect) {
  aspect_ = aspect;
  emit aspectChanged();
}

std::optional<ProjectSnapshot::Clip> DocumentCrop::framingClip() const {
  if (std::optional<ProjectSnapshot::Clip> selected = host_.selectedClip()) return selected;
  const std::vector<ProjectSnapshot::Clip> clips = host_.allClips();
  if (clips.empty()) return std::nullopt;
  return clips.front();
}

std::optional<QSizeF> DocumentCrop::sourceSize() const {
  const std::optional<ProjectSnapshot::Clip> clip = framingClip();
  if (!clip) return std::nullopt;
  const std::map<QString, MediaAsset>& media = host_.media();
  // A clip can exist while its media is not held; the size is then none, and setAspect, nudge and
  // apply leave the draft's geometry alone.
  const auto loaded = media.find(clip->asset);
  if (loaded == media.end()) return std::nullopt;
  return QSizeF(loaded->second.width, loaded->second.height);
}

std::optional<QSizeF> DocumentCrop::croppedSourceSize() const {
  const std::optional<QSizeF> size = sourceSize();
  // A size implies a framing clip, which is what allows framingClip() to be dereferenced unchecked
  // below.
  if (!size) return std::nullopt;
  // A copy: the clip is a temporary that ends with this statement.
  const ProjectSnapshot::Crop crop = framingClip()->crop;
  // A 1920 x 1080 source with w 0.5 and h 1 gives 960 x 1080.
  return QSizeF(size->width() * crop.w, size->height() * crop.h);
}

void DocumentCrop::begin() {
  sink_.note(ZoetraEvent::panelOpened(QStringLiteral("crop"), QStringLiteral("ui")));
  if (!host_.isReady()) return;
  const std::optional<ProjectSnapshot::Clip> clip = framingClip();
  // Both checks come before the first change, so a refused start leaves playback, selection and
  // playhead as they were.
  if (!clip || !host_.media().contains(clip->asset)) return;
  host_.stopPlaying();
  host_.setSelectedClip(clip->id);
  const std::int64_t playhead = host_.playhead();
  // The clip's end is exclusive: a playhead exactly on it counts as outside and moves to the
  // start.
  if (playhead < clip->start || playhead >= clipEnd(*clip)) host_.seek(clip->start);
  setDraft(clip->crop);
  // setAspectFlag only stores and signals. The clip's existing crop therefore opens unaltered,
  // with no fitting to a ratio.
  setAspectFlag(CropAspect::free);
  host_.preview().setSourceClip(clip->id);
}

void DocumentCrop::reset() {
  setDraft(ProjectSnapshot::Crop::full());
  setAspectFlag(CropAspect::free);
}

void DocumentCrop::setAspect(CropAspect aspect) {
  // The choice is kept even without a draft or a source size; only the fitting below needs both.
  setAspectFlag(aspect);
  const std::optional<QSizeF> size = sourceSize();
  if (!draft_ || !size) return;
  const std::optional<double> ratio = crop::ratio(aspect, size->width(), size->height());
  // An aspect without a ratio leaves the draft's shape as it is.
  if (!ratio) return;
  setDraft(crop::fit(*draft_, *ratio, size->width(), size->height()));
}

void DocumentCrop::drag(const ProjectSnapshot::Crop& from, crop::Handle handle, double dx, double dy) {
  const std::optional<QSizeF> size = sourceSize();
  const double width = size ? size->width() : 0, height = size ? size->height() : 0;
  const std::optional<double> ratio = size ? crop::ratio(aspect_, width, height) : std::nullopt;
  // The result is computed from the rectangle passed in, not from the current draft, so (dx, dy)
  // is the whole movement since `from`; repeated calls during one drag do not add up.
  setDraft(crop::drag(from, handle, dx, dy, ratio, width, height));
}

void DocumentCrop::nudge(int dx, int dy) {
  const std::optional<QSizeF> size = sourceSize();
  if (!draft_ || !size) return;
  setDraft(crop::nudge(*draft_, dx, dy, size->width(), size->height()));
}

void DocumentCrop::apply() {
  sink_.reach(ZoetraEvent::Milestone::firstCrop);
  const std::optional<ProjectSnapshot::Clip> clip = framingClip();
  const std::optional<QSizeF> size = sourceSize();
  const std::optional<ProjectSnapshot>& snapshot = host_.snapshot();
  if (draft_ && clip && size && snapshot) {
    const ProjectSnapshot::Crop& c = *draft_;
    // The crop and the canvas height travel in one batch so that a single undo step takes back
    // both. The canvas width stays and only the height follows the crop.
    nlohmann::json ops =
        nlohmann::json::array({{{"op", "clip.set"},
                                {"id", clip->id.toStdString()},
                                {"crop", {{"x", c.x}, {"y", c.y}, {"w", c.w}, {"h", c.h}}}}});
    // A crop with no finite proportion leaves the canvas as it is.
    const std::optional<int> height =
        crop::canvasHeight(c, size->width(), size->height(), static_cast<double>(snapshot->canvas.width));
    if (height) ops.push_back({{"op", "canvas.set"}, {"height", *height}});
    host_.applyEdit({{"op", "batch"}, {"ops", std::move(ops)}}, QStringLiteral("Crop"));
  }
  cancel();
}

// Also the last step of apply, after the draft has been read into the edit.
void DocumentCrop::cancel() {
  setDraft(std::nullopt);
  host_.preview().setSourceClip(std::nullopt);
}

}  // namespace zoetra
