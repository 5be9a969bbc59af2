// Crop mode and canvas size: the pending crop rectangle over one clip's source, committed as one
// step that also gives the canvas the crop's proportions.
#include "App/Edits/ClipEdits.h"
#include "App/Model/DocumentWindowModel.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

// Prefers the selected clip. A selection that is unset or no longer in the snapshot falls through
// to the first clip, so nullopt means there are no clips at all.
std::optional<ProjectSnapshot::Clip> DocumentWindowModel::framingClip() const {
  const std::vector<ProjectSnapshot::Clip> clips = allClips();
  if (selectedClipID_) {
    for (const ProjectSnapshot::Clip& clip : clips) {
      if (clip.id == *selectedClipID_) return clip;
    }
  }
  if (clips.empty()) return std::nullopt;
  return clips.front();
}

std::optional<QSizeF> DocumentWindowModel::sourceSize() const {
  const std::optional<ProjectSnapshot::Clip> clip = framingClip();
  if (!clip) return std::nullopt;
  // The size comes from the loaded media, not from the snapshot, so a clip whose asset has no
  // entry in media_ has no size yet.
  const auto loaded = media_.find(clip->asset);
  if (loaded == media_.end()) return std::nullopt;
  return QSizeF(loaded->second.width, loaded->second.height);
}

std::optional<QSizeF> DocumentWindowModel::croppedSourceSize() const {
  const std::optional<QSizeF> size = sourceSize();
  // A size implies that framingClip found a clip, which the dereference below relies on. The crop
  // holds fractions of the source: 1920 by 1080 with w 0.5 and h 1 gives 960 by 1080. It is the
  // clip's stored crop, not the draft.
  if (!size) return std::nullopt;
  // A copy: the clip is a temporary that ends with this statement.
  const ProjectSnapshot::Crop crop = framingClip()->crop;
  return QSizeF(size->width() * crop.w, size->height() * crop.h);
}

void DocumentWindowModel::setCanvasSize(int width, int height, const QString& actionName) {
  apply({{"op", "canvas.set"}, {"width", width}, {"height", height}}, actionName);
}

void DocumentWindowModel::setCanvas(nlohmann::json fields, const QString& actionName) {
  // Indexing a JSON array or scalar by a string key throws, so anything but an object is replaced
  // first. Setting op afterwards overrides an op the caller may have put in.
  if (!fields.is_object()) fields = nlohmann::json::object();
  fields["op"] = "canvas.set";
  apply(fields, actionName);
}

void DocumentWindowModel::beginCrop() {
  sink_->note(ZoetraEvent::panelOpened(QStringLiteral("crop"), QStringLiteral("ui")));
  if (phase_.kind != Phase::Kind::ready) return;
  const std::optional<ProjectSnapshot::Clip> clip = framingClip();
  if (!clip || !media_.contains(clip->asset)) return;
  if (isPlaying_) {
    setIsPlaying(false);
    preview_->pause();
  }
  // Selecting the clip pins what framingClip returns, which matters when it had fallen back to the
  // first clip: sourceSize and applyCrop look it up again later.
  setSelectedClipID(clip->id);
  // The clip's range includes its start but not its end. For a clip from 100 to 250, a clock at
  // 250 seeks back to 100, while one at 249 stays.
  if (clock_->time() < clip->start || clock_->time() >= clipEnd(*clip)) seek(clip->start);
  // The draft starts from the stored crop, and the free aspect keeps that shape until the user
  // picks another.
  setCropDraft(clip->crop);
  publish(cropAspect_, CropAspect::free, &DocumentWindowModel::cropAspectChanged);
  preview_->setSourceClip(clip->id);
}

// Changes only the draft; the clip keeps its stored crop until applyCrop runs.
void DocumentWindowModel::resetCropDraft() {
  setCropDraft(ProjectSnapshot::Crop::full());
  publish(cropAspect_, CropAspect::free, &DocumentWindowModel::cropAspectChanged);
}

void DocumentWindowModel::setCropAspect(CropAspect aspect) {
  // Published ahead of the checks, so the choice holds even with no draft to reshape, and dragCrop
  // reads it later. Without a ratio the draft keeps its shape.
  publish(cropAspect_, aspect, &DocumentWindowModel::cropAspectChanged);
  const std::optional<QSizeF> size = sourceSize();
  if (!cropDraft_ || !size) return;
  const std::optional<double> ratio = crop::ratio(aspect, size->width(), size->height());
  if (!ratio) return;
  setCropDraft(crop::fit(*cropDraft_, *ratio, size->width(), size->height()));
}

// The offsets apply to the crop passed in, not to the current draft, so repeated calls with the
// same starting crop do not add up. Without a source size no ratio is enforced.
void DocumentWindowModel::dragCrop(const ProjectSnapshot::Crop& from, crop::Handle handle, double dx,
                                   double dy) {
  const std::optional<QSizeF> size = sourceSize();
  const double width = size ? size->width() : 0, height = size ? size->height() : 0;
  const std::optional<double> ratio = size ? crop::ratio(cropAspect_, width, height) : std::nullopt;
  setCropDraft(crop::drag(from, handle, dx, dy, ratio, width, height));
}

void DocumentWindowModel::nudgeCrop(int dx, int dy) {
  const std::optional<QSizeF> size = sourceSize();
  if (!cropDraft_ || !size) return;
  setCropDraft(crop::nudge(*cropDraft_, dx, dy, size->width(), size->height()));
}

void DocumentWindowModel::applyCrop() {
  sink_->reach(ZoetraEvent::Milestone::firstCrop);
  const std::optional<ProjectSnapshot::Clip> clip = framingClip();
  const std::optional<QSizeF> size = sourceSize();
  if (cropDraft_ && clip && size && snapshot_) {
    const ProjectSnapshot::Crop& c = *cropDraft_;
    // Both operations travel in one batch through a single apply. The canvas keeps its width, and
    // only a new height is sent.
    nlohmann::json ops =
        nlohmann::json::array({{{"op", "clip.set"},
                                {"id", clip->id.toStdString()},
                                {"crop", {{"x", c.x}, {"y", c.y}, {"w", c.w}, {"h", c.h}}}}});
    // A crop with no finite proportion leaves the canvas as it is.
    const std::optional<int> height =
        crop::canvasHeight(c, size->width(), size->height(), static_cast<double>(snapshot_->canvas.width));
    if (height) ops.push_back({{"op", "canvas.set"}, {"height", *height}});
    apply({{"op", "batch"}, {"ops", std::move(ops)}}, QStringLiteral("Crop"));
  }
  // Runs on every path, so crop mode ends even when nothing could be committed. It must come after
  // the batch is built, because it clears the draft that c refers to.
  cancelCrop();
}

// Undoes only the draft and the source preview. The selection, the playhead and the paused state
// stay as beginCrop left them.
void DocumentWindowModel::cancelCrop() {
  setCropDraft(std::nullopt);
  preview_->setSourceClip(std::nullopt);
}

}  // namespace zoetra
