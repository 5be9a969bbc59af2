// The animate panel's picker of motion and light kinds.
#include "Views/Inspector/AnimationPicker.h"

#include <QVBoxLayout>

#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Window/InspectorSlice.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GScrollView.h"
#include "Views/Inspector/PickerTile.h"

namespace zoetra {

namespace {

using Kind = ProjectSnapshot::AnimationKind;

}  // namespace

// Offers the kinds of one family as a grid of tiles, and turns a click into one added animation
// followed by the dismiss callback. The kinds are worked out once at construction, and their order
// ties everything together: the same index finds the kind, its tile and its preview picture. Tiles
// exist before any picture does; for lights, the first show event starts a preview run that fills
// them in by index. The cast from index to kind needs enum values that count up from zero, in step
// with the token table.
std::vector<Kind> AnimationPicker::kinds(bool light, const ProjectSnapshot::Clip& clip) {
  if (!light && clip.adjust) return {Kind::fade};  // an adjustment clip has no picture to move
  std::vector<Kind> offered;
  for (std::size_t i = 0; i < snapshot::EnumTable<Kind>::tokens.size(); ++i) {
    const auto kind = static_cast<Kind>(i);
    if (snapshot::isLight(kind) == light) offered.push_back(kind);
  }
  return offered;
}

// The kind list is computed from the members, not the parameters: clip has been moved from by
// then, and clip_ and light_ are declared before kinds_, so they are already set.
AnimationPicker::AnimationPicker(const SnapshotReader& state, InspectorSlice& inspector,
                                 const TransportReader& transport, ProjectSnapshot::Clip clip, bool light,
                                 std::function<void()> dismiss, PickerPreviewHooks hooks, QWidget* parent)
    : QWidget(parent),
      state_(state),
      inspector_(inspector),
      transport_(transport),
      clip_(std::move(clip)),
      light_(light),
      dismiss_(std::move(dismiss)),
      hooks_(std::move(hooks)),
      kinds_(kinds(light_, clip_)) {
  QVBoxLayout* stack = PickerFrame::frame(*this);
  stack->addWidget(
      new GInspectorHeader(light_ ? QStringLiteral("Light") : QStringLiteral("Motion"), std::nullopt));
  // The grid takes base-class pointers, and a vector of AnimationTile pointers does not convert to
  // one, so the tiles are gathered twice in the same order.
  std::vector<PickerTile*> tiles;
  for (const Kind kind : kinds_) {
    const AnimationTraits& traits = DocumentRules::animationTraits(kind);
    // The clip and the model are read when the click comes; the picker may be gone after dismiss.
    auto* tile = new AnimationTile(traits.title, traits.detail, traits.icon, {}, light_,
                                   [&inspector = inspector_, id = clip_.id, kind, dismiss = dismiss_] {
                                     inspector.addAnimation(id, kind);
                                     // The callback may be empty, and calling an empty
                                     // std::function throws.
                                     if (dismiss) dismiss();
                                   });
    tiles_.push_back(tile);
    tiles.push_back(tile);
  }
  // The stretch factor gives the scrolling grid the height left under the header.
  stack->addWidget(new GScrollView(PickerFrame::grid(tiles)), 1);
}

// A stop source does not request a stop when it is destroyed, so the preview run's token has to be
// signalled here, while the members its result callback uses still exist.
AnimationPicker::~AnimationPicker() { stop_.request_stop(); }

void AnimationPicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events can come more than once; the flag keeps a second one from starting another run.
  if (started_ || !light_) return;
  started_ = true;
  // Copies for the render callback, so that it reads nothing from the picker itself.
  const std::vector<Kind> offered = kinds_;
  const ProjectSnapshot::Clip clip = clip_;
  (void)PickerPreviewRun::start(
      state_, inspector_, transport_, this, stop_.get_token(), offered.size(), PickerPreviewRun::middle(clip),
      [offered, clip](std::size_t index, int height) {
        return PickerPreviewRun::lightBatch(clip, offered[index], height);
      },
      [this](std::size_t index, const QImage& image) {
        // The index counts through the offered kinds, which are a copy of kinds_, so it fits both
        // kinds_ and tiles_.
        thumbnails_[kinds_[index]] = image;
        tiles_[index]->setImage(image);
      },
      hooks_);
}

void AnimationPicker::paintEvent(QPaintEvent*) { PickerFrame::paint(*this); }

}  // namespace zoetra

#include "moc_AnimationPicker.cpp"
