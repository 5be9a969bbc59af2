// AnimationPicker: the grid of motion or light kinds the animate panel's add buttons open; a click
// adds one animation of the kind to the clip and closes the picker.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <stop_token>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Views/Inspector/PickerPreviewRun.h"

namespace zoetra {

class AnimationTile;
class InspectorSlice;
class SnapshotReader;
class TransportReader;

// 440 × 480 on the elevated surface: the family's header over a scrolling grid of four columns of
// tiles. The Light picker renders a picture of the clip with each light once it is on screen; the
// Motion picker shows icons and renders nothing. Made anew for each opening with the clip as it was
// then. Main thread only; the model outlives the picker.
class AnimationPicker : public QWidget {
  Q_OBJECT

 public:
  AnimationPicker(const SnapshotReader& state, InspectorSlice& inspector, const TransportReader& transport,
                  ProjectSnapshot::Clip clip, bool light, std::function<void()> dismiss,
                  PickerPreviewHooks hooks = {}, QWidget* parent = nullptr);
  ~AnimationPicker() override;

  // The kinds offered: the ten lights, the ten motions, or fade alone for an adjustment clip.
  static std::vector<ProjectSnapshot::AnimationKind> kinds(bool light, const ProjectSnapshot::Clip& clip);

  bool light() const { return light_; }
  const std::vector<AnimationTile*>& tiles() const { return tiles_; }
  const std::map<ProjectSnapshot::AnimationKind, QImage>& thumbnails() const { return thumbnails_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  const SnapshotReader& state_;
  InspectorSlice& inspector_;
  const TransportReader& transport_;
  ProjectSnapshot::Clip clip_;
  bool light_;
  std::function<void()> dismiss_;
  PickerPreviewHooks hooks_;
  std::vector<ProjectSnapshot::AnimationKind> kinds_;
  std::vector<AnimationTile*> tiles_;
  std::map<ProjectSnapshot::AnimationKind, QImage> thumbnails_;
  std::stop_source stop_;
  bool started_ = false;
};

}  // namespace zoetra
