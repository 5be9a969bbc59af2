// The timeline canvas's drawing: lanes, clips, transitions, diamonds, ruler and drag previews.
#include "Views/Timeline/TimelineDrawing.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "App/Edits/ClipEdits.h"
#include "App/Model/Media/MediaFiles.h"
#include "App/Model/Pictures/MediaPictures.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "DesignSystem/Typography/ZoetraTypography.h"
#include "Engine/EngineError.h"
#include "Media/ThumbnailCache.h"

namespace zoetra {

namespace {

// Number of pictures the strip of a video is taken to have. filmstrip() spreads the asset's whole
// duration over this many slots and clamps its result to 0 ... 23, so it sets both the mapping and
// the highest index.
constexpr int kStripPictures = 24;
constexpr double kLabelStrip = 16;
constexpr double kClipRadius = 4;
// Enough tiles for every picture of a large project at a few zooms; past it the cache starts over.
constexpr int kTileCacheBound = 4096;

// Multiplies the alpha the colour already has instead of replacing it, so a palette colour of
// alpha 0.5 faded by 0.5 comes out at 0.25.
QColor faded(QColor colour, double opacity) {
  colour.setAlphaF(colour.alphaF() * opacity);
  return colour;
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Text whose leading edge's vertical middle is at `anchor`.
void drawText(QPainter& painter, const QString& text, QPointF anchor, const QFont& font,
              const QColor& colour) {
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(colour);
  // QPainter places text by its baseline, so the middle is turned into one: with an ascent of 10
  // and a descent of 4 the baseline goes 3 below the anchor, and the text spans 7 above to 7 below
  // it.
  painter.drawText(QPointF(anchor.x(), anchor.y() + (metrics.ascent() - metrics.descent()) / 2), text);
}

// Draws one picture stretched to `target`, through the tile cache when the state has one. Null
// pictures and targets under a point in either direction are dropped before any scaling.
void drawTile(QPainter& painter, const QImage& picture, const QRectF& target,
              const TimelineDrawState& state) {
  if (picture.isNull() || target.width() < 1 || target.height() < 1) return;
  if (!state.tiles) {
    painter.drawImage(target, picture);
    return;
  }
  // The cache works in device pixels: a target of 70 by 40 points on a device of ratio 2 asks for
  // a tile of 140 by 80. Each side is kept at 1 or more, since scaling to a zero size gives a null
  // image.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels(std::max(1, qRound(target.width() * ratio)),
                     std::max(1, qRound(target.height() * ratio)));
  painter.drawImage(target.topLeft(), state.tiles->tile(picture, pixels, ratio));
}

const QImage* stripPicture(const QMap<int, QImage>& images, int index) {
  // A strip may be only partly filled. When the wanted picture is absent, the one with the lowest
  // index stands in, and null comes back only for an empty strip. The pointer refers into the map
  // and holds only while the map is unchanged.
  if (const auto found = images.constFind(index); found != images.constEnd()) return &found.value();
  return images.isEmpty() ? nullptr : &images.constBegin().value();
}

QColor fillColour(const ProjectSnapshot::Clip& clip, const MediaAsset* asset, const ZoetraPalette& colors) {
  // Text is tested before the asset because a clip without loaded media would otherwise turn grey.
  // Adjustment clips and missing media do take the muted colour.
  if (clip.isText()) return colors.trackText();
  if (!asset) return colors.textMuted();
  switch (asset->kind) {
    case MediaAsset::Kind::video:
      return colors.trackVideo();
    case MediaAsset::Kind::image:
      return colors.trackImage();
    case MediaAsset::Kind::gif:
      return colors.trackOverlay();
  }
  return colors.textMuted();
}

// Fills the clip's body with pictures: a filmstrip for a video whose strip exists, otherwise
// repeats of a single still. The last tile may run past the right edge, so drawClip() sets the
// clip path before calling this.
void drawContent(QPainter& painter, const ProjectSnapshot::Clip& clip, const QRectF& rect,
                 const MediaAsset* asset, const TimelineGeometry& g, const TimelineDrawState& state) {
  if (!asset) return;
  // The map can hold a null strip pointer, hence the separate test of `second`. A video with no
  // strip or no duration falls through to the still below.
  const auto strip = state.thumbnails.find(clip.asset);
  if (asset->kind == MediaAsset::Kind::video && strip != state.thumbnails.end() && strip->second &&
      asset->duration > 0) {
    const QMap<int, QImage>& images = *strip->second;
    painter.setOpacity(0.9);
    // Must stay the same formula as in filmstrip(), which steps by this width; otherwise the tiles
    // would overlap or leave gaps. The height is raised to at least 1 to avoid dividing by zero.
    const double tileWidth = rect.height() * asset->width / std::max(asset->height, 1);
    for (const TimelineDrawing::FilmstripTile& tile :
         TimelineDrawing::filmstrip(clip, rect, g.zoom, *asset)) {
      if (const QImage* picture = stripPicture(images, tile.index))
        drawTile(painter, *picture, QRectF(tile.x, rect.top(), tileWidth, rect.height()), state);
    }
    painter.setOpacity(1);
    return;
  }
  const QImage* still = nullptr;
  if (state.stillThumbs) {
    if (const auto found = state.stillThumbs->find(clip.asset); found != state.stillThumbs->end())
      still = &found->second;
  }
  if (!still) {
    // Runs on every paint until the still is there, so the callback has to cope with repeated
    // requests for the same asset. The clip shows its plain colour meanwhile.
    if (state.requestStill) state.requestStill(clip.asset, asset->url);
    return;
  }
  const double tileWidth = rect.height() * still->width() / std::max(still->height(), 1);
  // An empty picture has no width to step by.
  if (tileWidth < 1) return;
  // A GIF's tiles touch, while other stills leave two tile widths free between repeats: a still 60
  // points wide is drawn at 0, 180 and 360 from the clip's left edge.
  const double stride = asset->kind == MediaAsset::Kind::gif ? tileWidth : 3 * tileWidth;
  for (double c = rect.left(); c < rect.right(); c += stride)
    drawTile(painter, *still, QRectF(c, rect.top(), tileWidth, rect.height()), state);
}

void drawHatch(QPainter& painter, const QRectF& rect, const ZoetraPalette& colors) {
  painter.setPen(QPen(faded(colors.base(), 0.5), 2));
  // Each line rises one height over a run of one height, so it is diagonal at 45 degrees. Starting
  // a full height left of the clip lets the first lines reach its top left corner; the parts
  // outside the rectangle are cut by the clip path of drawClip().
  for (double u = rect.left() - rect.height(); u < rect.right(); u += 8)
    painter.drawLine(QPointF(u, rect.bottom()), QPointF(u + rect.height(), rect.top()));
}

struct Found {
  const ProjectSnapshot::Clip* clip = nullptr;
  std::size_t lane = 0;
};

// Linear search over all lanes. The returned pointer refers into the geometry's tracks, so it must
// not outlive them. When nothing matches, `clip` is null and `lane` is 0, which then means
// nothing: test `clip` first.
Found findClip(const TimelineGeometry& g, const QString& id) {
  for (std::size_t lane = 0; lane < g.tracks.size(); ++lane) {
    for (const ProjectSnapshot::Clip& clip : g.tracks[lane].clips) {
      if (clip.id == id) return {&clip, lane};
    }
  }
  return {};
}

// Drag previews: where the dragged and the co-selected clips are drawn while the pointer moves.
struct Preview {
  const TimelineGeometry& g;
  const TimelineDrawState& state;
  Found dragged;  // the clip under a move's press

  // Returns where a clip is shown under the current drag. `r` is its resting rectangle and `lane`
  // its own lane on entry; `lane` is written only when the dragged clip is over another lane or
  // its own, so callers compare it afterwards to detect a lane change.
  QRectF rect(const ProjectSnapshot::Clip& clip, QRectF r, std::size_t& lane) const {
    if (!state.drag) return r;
    const TimelineDragState& drag = *state.drag;
    const std::int64_t pointer = g.time(drag.current.x());
    // Trims follow the snapped time when there is one, else the time under the pointer. Both are
    // absolute times turned back into x, not offsets from the press.
    const double edge = g.x(drag.snapped.value_or(pointer));
    using Kind = TimelineTarget::Kind;
    if (drag.target.id == clip.id && drag.target.kind == Kind::trimTrailing) {
      r.setWidth(std::max(edge - r.left(), 4.0));
    } else if (drag.target.id == clip.id && drag.target.kind == Kind::trimLeading) {
      const double right = r.right();
      // The right edge has to stay put while the left one moves. With right at 100 and the edge
      // dragged to 98, left stops at 96 and the width becomes 4; with the edge at 60, left is 60
      // and the width 40.
      r.setLeft(std::min(edge, right - 4));
      r.setWidth(std::max(right - edge, 4.0));
    } else if (drag.target.id == clip.id && drag.target.kind == Kind::move) {
      // `snapped` is an absolute start, so the shift is measured from the clip's present left
      // edge. Without a snap the clip moves by the pointer's travel, which keeps the grabbed spot
      // under the pointer.
      r.translate(drag.snapped ? g.x(*drag.snapped) - r.left() : drag.current.x() - drag.start.x(), 0);
      // With the pointer over the ruler, or where no lane is found, the clip keeps its own lane
      // and only moves in time.
      if (drag.current.y() >= timeline::rulerHeight) {
        if (const std::optional<std::size_t> to = g.lane(drag.current.y())) {
          lane = *to;
          r.moveTop(g.laneTop(lane) + timeline::clipInset);
        }
      }
    } else if (drag.target.kind == Kind::move && drag.target.id != clip.id &&
               state.selectedClipIDs.contains(clip.id) && state.selectedClipIDs.contains(drag.target.id) &&
               !drag.flags.testFlag(Qt::AltModifier)) {
      if (drag.snapped) {
        // The others take the dragged clip's snapped shift rather than the snap position itself,
        // which keeps their spacing: if the dragged clip goes from x 100 to 130, one at 300 goes
        // to 330. If the dragged clip is no longer found, they stay where they are.
        if (dragged.clip) r.translate(g.x(*drag.snapped) - g.x(dragged.clip->start), 0);
      } else {
        r.translate(drag.current.x() - drag.start.x(), 0);
      }
    }
    return r;
  }
};

// Horizontal test only, with touching edges counted as visible; draw() skips lanes vertically by
// itself.
bool inView(const QRectF& r, double width) { return r.right() >= 0 && r.left() <= width; }

void drawTransitions(QPainter& painter, const ProjectSnapshot::Track& track, double top,
                     const ZoetraPalette& colors, const TimelineGeometry& g, const TimelineDrawState& state) {
  if (!state.snapshot) return;
  for (const ProjectSnapshot::Transition& transition : state.snapshot->transitions) {
    // The snapshot keeps the transitions of all tracks in one list, so every lane goes through it
    // and picks out its own.
    if (transition.track != track.id) continue;
    const std::optional<QRectF> rect = transitionRect(g, transition, track, top);
    if (!rect) continue;
    const QPainterPath path = roundedPath(*rect, kClipRadius);
    painter.fillPath(path, faded(colors.surfaceElevated(), 0.92));
    painter.setPen(QPen(colors.textMuted(), 1));
    painter.drawLine(rect->topLeft(), rect->bottomRight());
    painter.drawLine(rect->bottomLeft(), rect->topRight());
    const bool selected = state.selectedTransitionID == transition.id;
    painter.strokePath(path, QPen(selected ? colors.clipSelected() : colors.border(), selected ? 2 : 1));
    // Below this width the title is left out and only the crossed box is shown.
    if (rect->width() > 40) {
      painter.setFont(state.labelFont);
      painter.setPen(colors.textPrimary());
      painter.drawText(*rect, Qt::AlignCenter, title(transition.kind));
    }
  }
}

void drawKeyframes(QPainter& painter, const ProjectSnapshot::Track& track, double top,
                   const ZoetraPalette& colors, const TimelineGeometry& g, const TimelineDrawState& state) {
  if (!state.selectedClipID) return;
  // Diamonds are placed from the clip's resting rectangle, not its preview, so during a move they
  // would be left behind at the old position.
  if (state.drag && state.drag->target.kind == TimelineTarget::Kind::move) return;
  for (const ProjectSnapshot::Clip& clip : track.clips) {
    if (clip.id != *state.selectedClipID) continue;
    const QRectF rect = g.clipRect(clip, top);
    const std::int64_t length = clipLength(clip);
    painter.setPen(QPen(colors.base(), 1));
    for (const std::int64_t t : keyTimes(clip)) {
      const QPointF c = g.keyframeCentre(rect, clip.start, t);
      const QPointF corners[] = {
          {c.x(), c.y() - 4.5}, {c.x() + 4.5, c.y()}, {c.x(), c.y() + 4.5}, {c.x() - 4.5, c.y()}};
      // Key times count from the clip's start, and a key may lie at or past the clip's end, for
      // instance after a trim. Those diamonds are greyed rather than hidden: with a length of 100,
      // a key at 99 is bright and one at 100 is grey.
      painter.setBrush(t < length ? colors.keyframe() : faded(colors.textMuted(), 0.5));
      painter.drawPolygon(corners, 4);
    }
    painter.setBrush(Qt::NoBrush);
    return;
  }
}

void drawRuler(QPainter& painter, QSizeF size, const ZoetraPalette& colors, const TimelineGeometry& g,
               const TimelineDrawState& state) {
  const double w = size.width();
  painter.fillRect(QRectF(0, 0, w, timeline::rulerHeight), colors.panel());
  painter.fillRect(QRectF(0, timeline::rulerHeight - 1, w, 1), colors.borderSubtle());
  const double start = g.x(state.snapshot ? state.snapshot->output.rangeStart : 0);
  const double end = g.x(state.snapshot ? state.snapshot->output.rangeEnd : 0);
  // The band keeps a width of at least one point, so an empty range, or a document without a
  // snapshot where both ends are time 0, still shows.
  painter.fillRect(QRectF(start, 0, std::max(end - start, 1.0), timeline::rulerHeight), colors.rangeFill());
  const QColor major = faded(colors.textMuted(), 0.9);
  const QColor minor = faded(colors.textMuted(), 0.5);
  for (const RulerTick& tick : rulerTicks(g, w)) {
    if (tick.major) {
      // Major and minor ticks both end at y 24 and differ in where they begin: 8.4 + 15.6 and 15.6
      // + 8.4.
      painter.fillRect(QRectF(tick.x, 8.4, 1, 15.6), major);
      drawText(painter, Timecode::ruler(tick.time), QPointF(tick.x + 3, 7.2), state.rulerFont,
               colors.textMuted());
    } else {
      painter.fillRect(QRectF(tick.x, 15.6, 1, 8.4), minor);
    }
  }
  // The marks are centred on their times and come after the ticks, so a tick at the same place
  // cannot cover them.
  painter.fillPath(roundedPath(QRectF(start - 1.5, 0, 3, timeline::rulerHeight), 2), colors.markerIn());
  painter.fillPath(roundedPath(QRectF(end - 1.5, 0, 3, timeline::rulerHeight), 2), colors.markerOut());
}

void drawDragMarks(QPainter& painter, QSizeF size, const ZoetraPalette& colors, const TimelineGeometry& g,
                   const TimelineDrawState& state) {
  if (!state.drag) return;
  const TimelineDragState& drag = *state.drag;
  if (drag.target.kind == TimelineTarget::Kind::empty) {
    // Dragging up or left gives a negative width or height; normalizing swaps the corners so the
    // band is drawn the same in all four directions.
    const QRectF band = QRectF(drag.start, drag.current).normalized();
    painter.fillRect(band, faded(colors.clipSelected(), 0.12));
    painter.setPen(QPen(colors.clipSelected(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band);
  }
  if (drag.snapped)
    painter.fillRect(QRectF(g.x(*drag.snapped) - 0.5, 0, 1, size.height()), colors.snapGuide());
}

}  // namespace

// Looks up or makes the scaled copy. The key is the image's cache key plus the pixel size, so a
// changed picture misses and is scaled afresh. The ratio is not in the key: it alters only how
// large the same pixels are drawn, and is set on the stored image when it differs.
QImage TimelineTileCache::tile(const QImage& picture, QSize pixels, qreal ratio) {
  const Key key{picture.cacheKey(), pixels};
  auto found = tiles_.find(key);
  if (found == tiles_.end()) {
    // The whole cache goes at once, before the insertion, so the iterator from insert() stays
    // valid. Tiles still in use are simply scaled again at their next draw.
    if (tiles_.size() >= kTileCacheBound) tiles_.clear();
    found = tiles_.insert(key, picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  // Drawn at its own size, so the painter copies it instead of scaling it again.
  if (found->devicePixelRatio() != ratio) found->setDevicePixelRatio(ratio);
  return found.value();
}

// Mostly gathers borrowed pointers; the selection is copied. The callback holds `timeline` by
// reference, so the state must not outlive it either. `drag` is left empty here, and a caller that
// wants previews has to set it.
TimelineDrawState TimelineDrawState::of(const DocumentWindowProperties& window, TimelineSlice& timeline,
                                        TimelineTileCache* tiles) {
  TimelineDrawState state;
  state.snapshot = window.snapshot() ? &*window.snapshot() : nullptr;
  state.media = &timeline.mediaFiles().media();
  for (const auto& [id, cache] : timeline.thumbnails()) state.thumbnails.emplace(id, &cache->images());
  state.stillThumbs = &timeline.pictures().stills();
  state.selectedClipIDs = window.selection().selectedClipIDs();
  state.selectedClipID = window.selection().selectedClipID();
  state.selectedTransitionID = window.selection().selectedTransitionID();
  state.requestStill = [&timeline](const QString& id, const QUrl& url) {
    timeline.requestStillThumbnail(id, url);
  };
  state.tiles = tiles;
  state.useTimelineFonts();
  return state;
}

void TimelineDrawState::useTimelineFonts() {
  labelFont = ZoetraTheme::Typography::Timeline::clipLabel();
  rulerFont = ZoetraTheme::Typography::Timeline::ruler();
}

const MediaAsset* TimelineDrawState::mediaOf(const QString& assetID) const {
  // An empty id belongs to a clip that names no asset, so it gets null just as an unknown id does;
  // isMissing() tells the two apart.
  if (!media || assetID.isEmpty()) return nullptr;
  const auto found = media->find(assetID);
  return found == media->end() ? nullptr : &found->second;
}

namespace TimelineDrawing {

bool isMissing(const ProjectSnapshot::Clip& clip, const MediaAsset* asset) {
  return !clip.isText() && !clip.asset.isEmpty() && !asset;
}

QString clipLabel(const ProjectSnapshot::Clip& clip, const MediaAsset* asset,
                  const ProjectSnapshot* snapshot) {
  QString label;
  if (clip.isText()) {
    // Blank lines are skipped, so a caption of two line breaks followed by “Hi” is labelled “Hi”.
    // A caption with no text at all gives an empty pair of quotes.
    const QStringList lines = clip.text->string.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    label = QStringLiteral("“%1”").arg(lines.isEmpty() ? QString() : lines.first());
  } else if (asset) {
    label = asset->name;
  } else if (clip.adjust && clip.asset.isEmpty()) {
    label = QStringLiteral("Adjustment clip");
  } else {
    label = QStringLiteral("Missing");
    // The project may still list an asset whose media is not loaded, and its name says more than
    // the fallback. drawClip() puts the warning sign in front in either case.
    if (snapshot) {
      for (const ProjectSnapshot::Asset& each : snapshot->assets) {
        if (each.id == clip.asset) {
          label = each.name;
          break;
        }
      }
    }
  }
  if (clip.speedPct != 100) label += QStringLiteral(" · %1%").arg(clip.speedPct);
  if (clip.reverse) label += QStringLiteral(" · reversed");
  return label;
}

std::vector<FilmstripTile> filmstrip(const ProjectSnapshot::Clip& clip, const QRectF& rect, double zoom,
                                     const MediaAsset& asset) {
  std::vector<FilmstripTile> tiles;
  const double tileWidth = rect.height() * asset.width / std::max(asset.height, 1);
  // A picture of no width would never step along the clip.
  if (tileWidth < 1 || asset.duration <= 0 || !(zoom > 0)) return tiles;
  for (double c = rect.left(); c < rect.right(); c += tileWidth) {
    // `zoom` is in points per second, so the distance from the clip's left edge divided by it
    // gives seconds on the timeline, which are then turned into flicks.
    const auto offset = static_cast<std::int64_t>((c - rect.left()) / zoom * Flicks::perSecond);
    // Speed scales timeline time into source time, and a reversed clip counts back from its out
    // point. At 50 points per second a tile 100 points in lies at 2 s; at 200% that is 4 s of
    // source. For a 32 s asset used whole, forward playback gives 4 / 32 * 24 = 3, and reversed
    // playback gives 28 / 32 * 24 = 21.
    const std::int64_t source = clip.reverse ? clip.sourceOut - clip.speedPct * offset / 100
                                             : clip.sourceIn + clip.speedPct * offset / 100;
    const auto index = static_cast<std::int64_t>(static_cast<double>(source) /
                                                 static_cast<double>(asset.duration) * kStripPictures);
    // A reversed clip that ends with its asset starts exactly at the full duration, which maps to
    // 24, so the clamp brings it back to the last picture. Clamping before the cast also keeps the
    // value within an int.
    tiles.push_back({c, static_cast<int>(std::clamp<std::int64_t>(index, 0, kStripPictures - 1))});
  }
  return tiles;
}

void drawClip(QPainter& painter, const ProjectSnapshot::Clip& clip, const QRectF& rect, bool dimmed,
              const ZoetraPalette& colors, const TimelineGeometry& g, const TimelineDrawState& state) {
  const MediaAsset* asset = state.mediaOf(clip.asset);
  const bool missing = isMissing(clip, asset);
  const QColor fill = fillColour(clip, asset, colors);
  const QPainterPath path = roundedPath(rect, kClipRadius);
  painter.save();
  painter.fillPath(path, fill);
  // Pictures, hatch and label may all reach beyond the rounded rectangle, and this path cuts them
  // off. It stays in force until restore().
  painter.setClipPath(path);
  drawContent(painter, clip, rect, asset, g, state);
  if (missing) drawHatch(painter, rect, colors);
  const QRectF strip(rect.left(), rect.bottom() - kLabelStrip, rect.width(), kLabelStrip);
  painter.fillRect(strip, faded(fill, 0.85));
  const QString label =
      (missing ? QStringLiteral("⚠︎ ") : QString()) + clipLabel(clip, asset, state.snapshot);
  drawText(painter, label, QPointF(rect.left() + 6, strip.center().y()), state.labelFont, colors.clipLabel());
  // The clip path is lifted before the outline, because a stroke is centred on its path and its
  // outer half would be cut away.
  painter.restore();
  const bool selected = state.selectedClipIDs.contains(clip.id);
  painter.strokePath(path, selected ? QPen(colors.clipSelected(), 2) : QPen(faded(colors.border(), 0.6), 1));
  // Handles need the clip to be the focused one as well as selected, so a selection of several
  // clips shows them on one at most. Both bars are 3 wide and sit 2 points in from their edge.
  if (selected && state.selectedClipID == clip.id) {
    for (const double x : {rect.left() + 2, rect.right() - 5})
      painter.fillPath(roundedPath(QRectF(x, rect.center().y() - 8, 3, 16), 2), colors.clipLabel());
  }
  if (dimmed) painter.fillPath(path, faded(colors.base(), 0.35));
}

void draw(QPainter& painter, QSizeF size, const TimelineGeometry& g, const ZoetraPalette& colors,
          const TimelineDrawState& state) {
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = size.width();
  const double h = size.height();
  Preview preview{g, state, {}};
  if (state.drag && state.drag->target.kind == TimelineTarget::Kind::move)
    preview.dragged = findClip(g, state.drag->target.id);
  struct Moved {
    const ProjectSnapshot::Clip* clip;
    QRectF rect;
    bool dimmed;
  };
  // One slot is enough: Preview::rect() changes the lane only for the clip under the press, and
  // co-selected clips keep theirs.
  std::optional<Moved> moved;
  for (std::size_t lane = 0; lane < g.tracks.size(); ++lane) {
    const ProjectSnapshot::Track& track = g.tracks[lane];
    const double top = g.laneTop(lane);
    // Skips lanes lying wholly behind the ruler or below the canvas.
    if (top + timeline::laneHeight < timeline::rulerHeight || top > h) continue;
    painter.fillRect(QRectF(0, top, w, timeline::laneHeight),
                     lane % 2 == 0 ? colors.surface() : colors.panel());
    painter.fillRect(QRectF(0, top + timeline::laneHeight - 1, w, 1), colors.borderSubtle());
    for (const ProjectSnapshot::Clip& clip : track.clips) {
      std::size_t shownLane = lane;
      const QRectF rect = preview.rect(clip, g.clipRect(clip, top), shownLane);
      if (shownLane != lane) {
        // Held back until all lanes are painted, as a lane drawn later would cover it with its
        // background. The dimming comes from the track the clip still belongs to, not the one it
        // hovers over.
        moved = Moved{&clip, rect, track.hidden};
        continue;
      }
      if (inView(rect, w)) drawClip(painter, clip, rect, track.hidden, colors, g, state);
    }
    drawTransitions(painter, track, top, colors, g, state);
    drawKeyframes(painter, track, top, colors, g, state);
    // Laid over the lane's clips, transitions and diamonds alike. A track both hidden and locked
    // gets the hidden shade, which is the stronger.
    if (track.hidden || track.locked)
      painter.fillRect(QRectF(0, top, w, timeline::laneHeight),
                       faded(colors.base(), track.hidden ? 0.45 : 0.18));
  }
  if (moved && inView(moved->rect, w))
    drawClip(painter, *moved->clip, moved->rect, moved->dimmed, colors, g, state);
  // The ruler is painted over the lanes because scrolled lanes can reach up beneath it; the drag
  // marks follow so that the snap guide crosses the ruler too.
  drawRuler(painter, size, colors, g, state);
  drawDragMarks(painter, size, colors, g, state);
}

// Gives callers outside the painting the same rectangle draw() uses. Pass the clip's resting
// rectangle and its own lane; without a drag both come back unchanged.
QRectF previewRect(const ProjectSnapshot::Clip& clip, const QRectF& rect, std::size_t& lane,
                   const TimelineGeometry& g, const TimelineDrawState& state) {
  Preview preview{g, state, {}};
  if (state.drag && state.drag->target.kind == TimelineTarget::Kind::move)
    preview.dragged = findClip(g, state.drag->target.id);
  return preview.rect(clip, rect, lane);
}

// One point wider on each side than the triangle of drawPlayhead(), which reaches 6 from x,
// leaving room for smoothed edges. If the triangle grows, this has to grow with it, or partial
// repaints leave traces behind.
QRectF playheadStrip(double x, double height) { return {x - 7, 0, 14, height}; }

void drawPlayhead(QPainter& painter, QSizeF size, double x, const ZoetraPalette& colors) {
  if (x < -8 || x > size.width() + 8) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRectF(x - 1, 0, 2, size.height()), colors.playhead());
  const QPointF triangle[] = {{x - 6, 0}, {x + 6, 0}, {x, 8}};
  // No outline, since a pen would widen the triangle beyond its corners. The pen and brush set
  // here are not restored, so later drawing must set its own.
  painter.setPen(Qt::NoPen);
  painter.setBrush(colors.playhead());
  painter.drawPolygon(triangle, 3);
}

}  // namespace TimelineDrawing

}  // namespace zoetra
