// The document window's heights, regions and screen names.
#include "Views/DocumentWindowLayout.h"

#include <algorithm>

namespace zoetra::DocumentWindowLayout {

// Divides the window's height between canvas and timeline, and turns the document's phase into the
// regions to show and a screen name. The results depend on the arguments alone, so a caller asks
// again after a change.
EditorHeights editorHeights(qreal windowHeight, qreal timelineHeight) {
  const qreal editor = std::max<qreal>(0, windowHeight - headerStripHeight - toolbarHeight);
  const qreal room = editor - bottomStackChrome;
  EditorHeights heights{room - timelineHeight, timelineHeight};
  if (heights.canvas >= smallestCanvas) return heights;
  // The outer max lets the smallest timeline win over the smallest canvas. If those were 100 and
  // 200, a requested 400 in a room of 500 would become 300; in a room of 250 it would become 100,
  // leaving the canvas 150.
  heights.timeline = std::max(smallestTimeline, std::min(timelineHeight, room - smallestCanvas));
  heights.canvas = std::max<qreal>(0, room - heights.timeline);
  return heights;
}

Regions regions(const DocumentPhase& phase, bool mediaBinVisible, bool inspectorVisible) {
  using Kind = DocumentPhase::Kind;
  Regions shown;
  // The inspector's flag passes through in every phase, while the media bin's request is heeded
  // only when ready.
  shown.inspector = inspectorVisible;
  switch (phase.kind) {
    case Kind::loading:
      shown.screen = PhaseScreen::loading;
      break;
    case Kind::failed:
      shown.screen = PhaseScreen::failed;
      break;
    case Kind::missingMedia:
      shown.screen = PhaseScreen::missingMedia;
      break;
    case Kind::empty:
      shown.screen = PhaseScreen::welcome;
      break;
    case Kind::ready:
      shown.screen = PhaseScreen::canvas;
      shown.mediaBin = mediaBinVisible;
      shown.bottomStack = true;
      break;
  }
  return shown;
}

QString screenName(const DocumentPhase& phase, bool inspectorVisible, InspectorTab tab) {
  using Kind = DocumentPhase::Kind;
  switch (phase.kind) {
    case Kind::loading:
      return QStringLiteral("loading");
    case Kind::failed:
      return QStringLiteral("open_failed");
    case Kind::missingMedia:
      return QStringLiteral("missing_media");
    case Kind::empty:
      return QStringLiteral("welcome");
    case Kind::ready:
      break;
  }
  // The tab counts only while the inspector shows.
  return inspectorVisible ? QStringLiteral("editor.") + rawValue(tab) : QStringLiteral("editor");
}

}  // namespace zoetra::DocumentWindowLayout
