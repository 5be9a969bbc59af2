// TimelineDrawing: the timeline canvas drawn into any QPainter (a widget's cache, a test's or a
// benchmark's QImage) from a geometry, a palette and a plain state value.
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Media/MediaAsset.h"
#include "Views/Timeline/TimelineGeometry.h"

namespace zoetra {

class DocumentWindowProperties;
class TimelineSlice;

// The transient state of a pointer drag on the canvas, drawn as previews. `snapped` is the clip's
// new start for a move and the new edge for a trim, when the drag snapped; `flags` are the Shift,
// Alt and Control keys held when it began.
struct TimelineDragState {
  TimelineTarget target;
  QPointF start;
  QPointF current;
  std::optional<std::int64_t> snapped;
  Qt::KeyboardModifiers flags;
  bool operator==(const TimelineDragState&) const = default;
};

// Strip and still pictures scaled to tile size, once per picture and size. Main thread; the
// drawing fills it, a theme or size change never empties it, and it forgets everything past a
// bound so replaced pictures do not pile up.
class TimelineTileCache {
 public:
  // The picture scaled to `pixels`, for a device of pixel ratio `ratio`.
  QImage tile(const QImage& picture, QSize pixels, qreal ratio);
  int count() const { return static_cast<int>(tiles_.size()); }

 private:
  struct Key {
    qint64 picture;
    QSize pixels;
    bool operator==(const Key&) const = default;
  };
  friend size_t qHash(const Key& key, size_t seed) {
    return qHashMulti(seed, key.picture, key.pixels.width(), key.pixels.height());
  }
  QHash<Key, QImage> tiles_;
};

// What the drawing reads of the document, captured at the start of a render. The pointers must
// outlive the draw.
struct TimelineDrawState {
  const ProjectSnapshot* snapshot = nullptr;
  const std::map<QString, MediaAsset>* media = nullptr;
  std::map<QString, const QMap<int, QImage>*> thumbnails;  // video strips by asset id
  const std::map<QString, QImage>* stillThumbs = nullptr;
  QSet<QString> selectedClipIDs;
  std::optional<QString> selectedClipID;
  std::optional<QString> selectedTransitionID;
  std::optional<TimelineDragState> drag;
  // Asked for a still that is not there yet; the model decodes each asset's still once.
  std::function<void(const QString& assetID, const QUrl& url)> requestStill;
  TimelineTileCache* tiles = nullptr;  // none: pictures are scaled while drawing
  QFont labelFont;
  QFont rulerFont;

  // The model's current values, with the timeline's fonts.
  static TimelineDrawState of(const DocumentWindowProperties& window, TimelineSlice& timeline,
                              TimelineTileCache* tiles);
  // The timeline's fonts alone, for states made by hand.
  void useTimelineFonts();

  const MediaAsset* mediaOf(const QString& assetID) const;
};

namespace TimelineDrawing {

// Everything but the playhead, in order: lanes with their clips, transitions, diamonds and
// hidden or locked shading; clips moved into another lane; the ruler with the output range, ticks,
// labels and marks; the marquee and the snap guide. Lanes and clips out of view are skipped.
void draw(QPainter& painter, QSizeF size, const TimelineGeometry& g, const ZoetraPalette& colors,
          const TimelineDrawState& state);

// One clip in `rect`: its colour, filmstrip or stills, hatch when missing, label strip, outline,
// trim handles when focused, shading when dimmed.
void drawClip(QPainter& painter, const ProjectSnapshot::Clip& clip, const QRectF& rect, bool dimmed,
              const ZoetraPalette& colors, const TimelineGeometry& g, const TimelineDrawState& state);

// The playhead's line and triangle at x, when near the canvas.
void drawPlayhead(QPainter& painter, QSizeF size, double x, const ZoetraPalette& colors);
// The strip a playhead at x covers, for partial repaints.
QRectF playheadStrip(double x, double height);

// A clip is missing only when it names an asset with no loaded media: captions and adjustment
// clips have none to miss.
bool isMissing(const ProjectSnapshot::Clip& clip, const MediaAsset* asset);

// The first line of a caption in curly quotes; "Adjustment clip"; the media's or the project
// asset's name; else "Missing"; then " · 50%" for another speed and " · reversed".
QString clipLabel(const ProjectSnapshot::Clip& clip, const MediaAsset* asset,
                  const ProjectSnapshot* snapshot);

// The filmstrip of a video clip: each tile's left edge and the strip picture (0 ... 23) it shows.
struct FilmstripTile {
  double x = 0;
  int index = 0;
  bool operator==(const FilmstripTile&) const = default;
};
std::vector<FilmstripTile> filmstrip(const ProjectSnapshot::Clip& clip, const QRectF& rect, double zoom,
                                     const MediaAsset& asset);

// Where a clip in `rect` on lane `lane` is drawn under the state's drag: trims keep at least 4
// points, a move follows the pointer into another lane (`lane` becomes it), other selected clips
// shift in time only, and not while Alt copies.
QRectF previewRect(const ProjectSnapshot::Clip& clip, const QRectF& rect, std::size_t& lane,
                   const TimelineGeometry& g, const TimelineDrawState& state);

}  // namespace TimelineDrawing

}  // namespace zoetra
