// Effects beyond one filter or animation: adjustment clips, the cinemagraph, masks with their
// painted strokes, and the key colour picked from the presented canvas.
#include <algorithm>
#include <cmath>

#include "App/Model/CanvasTools/DocumentCanvasTools.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/Rounding.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// The painted mask a cinemagraph starts with, and the one a first stroke starts from.
ProjectSnapshot::Mask paintedMask(double feather, std::vector<ProjectSnapshot::Stroke> strokes) {
  ProjectSnapshot::Mask mask;
  mask.kind = ProjectSnapshot::MaskKind::painted;
  mask.rect = {0.3, 0.3, 0.4, 0.4};
  mask.points.clear();
  mask.strokes = std::move(strokes);
  mask.feather = feather;
  mask.invert = false;
  return mask;
}

// The source time a cinemagraph holds: the frame under the playhead, or the nearest end of a
// forward clip. Worked in 128 bits; a reversed clip's time is not clamped (the engine judges it).
std::int64_t frozenSourceTime(const ProjectSnapshot::Clip& clip, std::int64_t playhead) {
  const __int128 offset = static_cast<__int128>(playhead) - clip.start;
  if (clip.reverse) {
    return saturateTo64(static_cast<__int128>(clip.sourceOut) - 1 - offset * clip.speedPct / 100);
  }
  const __int128 last =
      static_cast<__int128>(clip.sourceOut - clip.sourceIn) * 100 / std::max<std::int64_t>(clip.speedPct, 1) -
      1;
  const __int128 into = std::min(last, std::max<__int128>(offset, 0));
  return saturateTo64(clip.sourceIn + into * clip.speedPct / 100);
}

// x * size truncated and kept on the image; NaN counts as 0.
int pixelIndex(double fraction, int size) {
  const double scaled = fraction * size;
  if (!(scaled > 0)) return 0;
  return static_cast<int>(std::min(std::trunc(scaled), static_cast<double>(size - 1)));
}

// The kind of the clip's loaded media; none when its asset is not loaded.
std::optional<MediaAsset::Kind> mediaKind(const DocumentWindowModel& model,
                                          const ProjectSnapshot::Clip& clip) {
  const auto found = model.media().find(clip.asset);
  if (found == model.media().end()) return std::nullopt;
  return found->second.kind;
}

}  // namespace

void DocumentWindowModel::addAdjustmentClip(std::optional<ProjectSnapshot::FilterKind> kind) {
  sink_->reach(ZoetraEvent::Milestone::firstFilter);
  const QString trackID = newID(u"t");
  const QString clipID = newID(u"c");
  const std::int64_t end = snapshot_ ? snapshot_->duration() : 0;
  const std::int64_t start = std::min(std::max<std::int64_t>(end - Flicks::perSecond / 2, 0), playhead());
  nlohmann::json clipObject = {{"id", clipID.toStdString()},
                               {"source_out", std::max(end - start, Flicks::perSecond)},
                               {"start", start},
                               {"adjust", true}};
  if (kind) clipObject["filters"] = nlohmann::json::array({defaultFilter(*kind).json()});
  const std::size_t tracks = snapshot_ ? snapshot_->tracks.size() : 0;
  const nlohmann::json op = {
      {"op", "batch"},
      {"ops",
       {{{"op", "track.add"},
         {"id", trackID.toStdString()},
         {"name", "Adjustment " + std::to_string(tracks + 1)}},
        {{"op", "clip.add"}, {"track", trackID.toStdString()}, {"clip", clipObject}}}}};
  // Decided by this edit's outcome: a banner left by an earlier refusal says nothing about it.
  if (apply(op, QStringLiteral("Add Adjustment Clip")) == ApplyOutcome::applied) selectClip(clipID);
}

void DocumentWindowModel::makeCinemagraph(const QString& clipID) {
  if (!snapshot_) return;
  const std::optional<ProjectSnapshot::Clip> moving = clip(clipID);
  const std::optional<ProjectSnapshot::Track> holder = track(clipID);
  if (!moving || !holder) return;
  const auto position =
      std::find_if(snapshot_->tracks.begin(), snapshot_->tracks.end(),
                   [&](const ProjectSnapshot::Track& each) { return each.id == holder->id; });
  if (position == snapshot_->tracks.end()) return;
  if (mediaKind(*this, *moving) != MediaAsset::Kind::video) return;

  const QString stillID = newID(u"c");
  const QString trackID = newID(u"t");
  const std::int64_t frozen = frozenSourceTime(*moving, playhead());
  const nlohmann::json still = {
      {"id", stillID.toStdString()},
      {"asset", moving->asset.toStdString()},
      {"source_in", moving->sourceIn},
      {"source_out", moving->sourceOut},
      {"start", moving->start},
      {"speed_pct", moving->speedPct},
      {"reverse", moving->reverse},
      {"fit", std::string(snapshot::rawValue(moving->fit))},
      {"freeze", frozen},
      {"transform", moving->transform.json()},
      {"crop", {{"x", moving->crop.x}, {"y", moving->crop.y}, {"w", moving->crop.w}, {"h", moving->crop.h}}}};
  ProjectSnapshot::Stroke dab;
  dab.points = {{0.5, 0.5}};
  dab.radius = 0.12;
  const ProjectSnapshot::Mask mask = paintedMask(10, {dab});
  const nlohmann::json op = {{"op", "batch"},
                             {"ops",
                              {{{"op", "track.add"},
                                {"id", trackID.toStdString()},
                                {"name", "Still frame"},
                                {"index", position - snapshot_->tracks.begin()}},
                               {{"op", "clip.add"}, {"track", trackID.toStdString()}, {"clip", still}},
                               {{"op", "clip.set"}, {"id", clipID.toStdString()}, {"mask", mask.json()}}}}};
  if (apply(op, QStringLiteral("Make Cinemagraph")) != ApplyOutcome::applied) return;
  selectClip(clipID);
  panels_->setInspector(InspectorTab::effects);
  canvasTools_->editMask(true);
}

void DocumentWindowModel::setMask(const QString& clipID, const std::optional<ProjectSnapshot::Mask>& mask,
                                  const QString& actionName) {
  setClip(clipID, {{"mask", mask ? mask->json() : nlohmann::json(nullptr)}}, actionName);
}

void DocumentWindowModel::addStroke(const QString& clipID, const ProjectSnapshot::Stroke& stroke) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  ProjectSnapshot::Mask mask = found->mask && found->mask->kind == ProjectSnapshot::MaskKind::painted
                                   ? *found->mask
                                   : paintedMask(8, {});
  mask.strokes.push_back(stroke);
  setMask(clipID, mask, stroke.erase ? QStringLiteral("Erase Mask") : QStringLiteral("Paint Mask"));
}

void DocumentWindowModel::pickKeyColor(const QString& clipID, const QString& filterID, const QPointF& at) {
  const std::optional<ProjectSnapshot::Clip> found = clip(clipID);
  if (!found) return;
  const auto filter = std::find_if(found->filters.begin(), found->filters.end(),
                                   [&](const ProjectSnapshot::Filter& each) { return each.id == filterID; });
  if (filter == found->filters.end()) return;
  const std::optional<QImage> canvas = preview_->snapshotCanvas();
  if (!canvas || canvas->isNull()) return;
  // Un-premultiplied: a half-transparent pixel names the colour it shows, not a darkened one.
  const QImage pixel =
      canvas->copy(pixelIndex(at.x(), canvas->width()), pixelIndex(at.y(), canvas->height()), 1, 1)
          .convertToFormat(QImage::Format_RGBA8888);
  if (pixel.isNull()) return;
  const uchar* rgba = pixel.constScanLine(0);
  ProjectSnapshot::Filter keyed = *filter;
  keyed.color = QString::asprintf("#%02X%02X%02XFF", rgba[0], rgba[1], rgba[2]);
  setFilter(clipID, keyed, QStringLiteral("Key Color"));
}

}  // namespace zoetra
