// OverlaysInspector: the overlays tab: adding a caption or an image, the layers above the base
// track with their stacking and deletion, and the selected layer's clip sections.
#pragma once

#include <QString>

#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/ClipPanel.h"
#include "Views/Inspector/OverlayRow.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class InspectorSlice;
class MediaFiles;
class TimelineSlice;

// Runs again on every change of the snapshot, the media, the selection and the playhead (the
// selected layer's sections read values at the playhead). Main thread only; the model outlives
// the panel.
class OverlaysInspector : public ClipPanel {
  Q_OBJECT

 public:
  static constexpr int sectionSpacing = 8;

  OverlaysInspector(DocumentWindowProperties& state, InspectorSlice& inspector, TimelineSlice& timeline,
                    CanvasSlice& canvas, QWidget* parent = nullptr);

  static QString emptyText();
  // What a layer's row shows of its clip, from the loaded media.
  static OverlayRow::Content content(const ProjectSnapshot::Clip& clip, const DocumentWindowProperties& state,
                                     const MediaFiles& files);
  // A caption's first line that is not empty, "Text" when there is none.
  static QString captionTitle(const QString& string);
  // The row key of a layer.
  static QString rowKey(const QString& clipID) { return QStringLiteral("layer:") + clipID; }

 protected:
  void build(PanelBuilder& builder) override;

 private:
  // A tap: selects the layer, keeps this tab and brings the playhead into the clip.
  void select(const ProjectSnapshot::Clip& clip);
};

}  // namespace zoetra
