// Test kit of the clip panel: a fixture on the clip tab with media records, loaded files and a
// selection, the sections it shows in order, and a home folder of the test's choosing.
#pragma once

#include <QLayout>
#include <type_traits>

#include "App/Model/Media/MediaFiles.h"
#include "DesignSystem/Components/GInspector.h"
#include "Views/InspectorKit.h"

namespace zoetra::testkit {

// A media file record that need not exist: 60 seconds long, 640 × 360.
inline MediaAsset media(MediaAsset::Kind kind, const QString& name) {
  MediaAsset asset;
  asset.kind = kind;
  asset.name = name;
  asset.url = QUrl::fromLocalFile("/nowhere/" + name);
  asset.width = 640;
  asset.height = 360;
  asset.duration = 60 * Flicks::perSecond;
  asset.nominalFrameRate = kind == MediaAsset::Kind::video ? 30 : 0;
  if (kind == MediaAsset::Kind::gif) asset.frameDelaysCs = {10, 10};
  return asset;
}

// One keyframe of a clip's "keyframes" field.
inline nlohmann::json key(const char* property, std::int64_t t, double value, const char* interp = "linear") {
  return {{"property", property}, {"t", t}, {"value", value}, {"interp", interp}};
}

class ClipFixture : public InspectorFixture {
 public:
  explicit ClipFixture(const std::vector<TrackRow>& tracks = {{"t1", {{"c1", 0, 2}}}},
                       const nlohmann::json& assets = nlohmann::json::array())
      : InspectorFixture(InspectorTab::clip, tracks, assets) {}
  // The same on another tab.
  ClipFixture(InspectorTab tab, const std::vector<TrackRow>& tracks,
              const nlohmann::json& assets = nlohmann::json::array())
      : InspectorFixture(tab, tracks, assets) {}

  // The file of `assetID` as loaded.
  void load(const QString& assetID, const MediaAsset& asset) {
    std::map<QString, MediaAsset> loaded = model().mediaFiles().media();
    loaded[assetID] = asset;
    testing::setMedia(model(), std::move(loaded));
    settle();
  }
  void select(const std::optional<QString>& clipID) {
    testing::setSelectedClipID(model(), clipID);
    settle();
  }
  // The panel's top-level sections in order: each by its title, or by its key when it has none.
  std::vector<QString> sections() const {
    std::vector<QString> out;
    QLayout* stack = panel()->layout();
    for (int i = 0; i < stack->count(); ++i) {
      auto* section = qobject_cast<GInspectorSection*>(stack->itemAt(i)->widget());
      if (!section) continue;
      out.push_back(section->header() ? section->header()->text() : section->objectName());
    }
    return out;
  }
};

// The names of the undo stack's steps, oldest first, and the newest one.
inline std::vector<QString> undoNames(ClipFixture& f) {
  std::vector<QString> names;
  for (int i = 0; i < f.undo().count(); ++i) names.push_back(f.undo().text(i));
  return names;
}
inline QString lastUndo(ClipFixture& f) { return f.undo().text(f.undo().count() - 1); }

// One section of the clip panel alone, over a clip value of the test's making (one the engine does
// not know, or a stale copy): `Section` is made with the model's parts it takes and the clip on each run.
template <class Section>
class SectionOnly : public InspectorPanel {
 public:
  SectionOnly(DocumentWindowSlices& model, ProjectSnapshot::Clip clip)
      : model_(model), clip_(std::move(clip)) {
    rebuildNow();
  }

 protected:
  void build(PanelBuilder& b) override {
    if constexpr (std::is_constructible_v<Section, DocumentWindowSlices&, const ProjectSnapshot::Clip&>)
      Section(model_, clip_).build(b);
    else
      Section(model_, model_, model_, clip_).build(b);
  }

 private:
  DocumentWindowSlices& model_;
  ProjectSnapshot::Clip clip_;
};

// HOME for the scope, restored after.
class HomeScope {
 public:
  explicit HomeScope(const QByteArray& home) : old_(qgetenv("HOME")) { qputenv("HOME", home); }
  ~HomeScope() { qputenv("HOME", old_); }
  HomeScope(const HomeScope&) = delete;
  HomeScope& operator=(const HomeScope&) = delete;

 private:
  QByteArray old_;
};

}  // namespace zoetra::testkit
