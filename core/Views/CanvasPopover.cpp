// The canvas popover: size fields with Apply Size, background and matte wells, and the picture fit.
#include "Views/CanvasPopover.h"

#include <QBoxLayout>

#include "App/Model/Shared/SnapshotReader.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/EditFields.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GColorWell.h"
#include "DesignSystem/Components/GControls.h"
#include "DesignSystem/Components/GInspector.h"
#include "DesignSystem/Components/GNumberField.h"
#include "DesignSystem/Components/GSelect.h"
#include "Engine/SnapshotEnum.h"
#include "Views/FramingPopoverParts.h"

namespace zoetra {

namespace {

using Fit = ProjectSnapshot::Fit;

// The option carries the enum case as its value; chosenCase() turns it back when the user picks
// it, so the titles can change freely.
GSelectOption fitOption(Fit fit, const char* title, const char* detail) {
  return {choiceValue(fit), QString::fromLatin1(title), QString::fromUtf8(detail), std::nullopt,
          std::nullopt};
}

// The clip whose fit the popover sets: the first clip of the first track, whatever is selected.
const ProjectSnapshot::Clip* fitClip(const SnapshotReader& document) {
  const auto& snapshot = document.snapshot();
  // front() on an empty list is undefined, so both levels are checked first. The pointer returned
  // leads into the current snapshot: use it at once and do not keep it across a model change.
  if (!snapshot || snapshot->tracks.empty() || snapshot->tracks.front().clips.empty()) return nullptr;
  return &snapshot->tracks.front().clips.front();
}

// Exactly nine characters ending in "00": a background whose alpha is 0.
bool showsMatte(const QString& background) { return background.size() == 9 && background.endsWith("00"); }

}  // namespace

// Builds the rows once; after that only their visibility and values change. User edits go to the
// model through canvas_, and sync() brings the model's state back into the controls.
CanvasPopover::CanvasPopover(const SnapshotReader& document, CanvasSlice& canvas, QWidget* parent)
    : QWidget(parent), document_(document), canvas_(canvas) {
  if (const auto& snapshot = document.snapshot()) {
    width_ = int(snapshot->canvas.width);
    height_ = int(snapshot->canvas.height);
  }
  QVBoxLayout& column = FramingPopover::column(*this, QStringLiteral("Canvas"));
  // sizeRow() also sets widthField_ through its last argument, so the connections below must come
  // after both rows are made.
  column.addWidget(
      &FramingPopover::sizeRow(QStringLiteral("Width"), QStringLiteral("Canvas width"), width_, widthField_));
  column.addWidget(&FramingPopover::sizeRow(QStringLiteral("Height"), QStringLiteral("Canvas height"),
                                            height_, heightField_));
  // Typing changes only the popover's own numbers. The Apply Size callback reads them at the
  // click, so it hands over the latest pair.
  connect(widthField_, &GStepperField::valueWritten, this, [this](qint64 value) { width_ = int(value); });
  connect(heightField_, &GStepperField::valueWritten, this, [this](qint64 value) { height_ = int(value); });

  auto* applyRow = new QHBoxLayout;
  applyRow->addStretch();
  apply_ = new GButton(QStringLiteral("Apply Size"), {}, GButtonRole::secondary, GButtonSize::small, false,
                       [this] { canvas_.setCanvasSize(width_, height_, QStringLiteral("Canvas Size")); });
  applyRow->addWidget(apply_);
  column.addLayout(applyRow);

  background_ = new GColorWell(QStringLiteral("Background"), GColorWell::transparentValue, true);
  backgroundRow_ = new GInspectorRow(QStringLiteral("Background"), background_);
  connect(background_, &GColorWell::hexWritten, this, [this](const QString& hex) {
    // Only the background is named, so the other canvas fields stay unset in this edit; the
    // matte's handler below does the same with its own field.
    canvas_.setCanvas(CanvasFields{.background = hex}, QStringLiteral("Canvas Background"));
  });
  matte_ = new GColorWell(QStringLiteral("Edge matte"), QStringLiteral("#FFFFFFFF"), false);
  matteRow_ = new GInspectorRow(QStringLiteral("Edge Matte"), matte_);
  connect(matte_, &GColorWell::hexWritten, this, [this](const QString& hex) {
    canvas_.setCanvas(CanvasFields{.matte = hex}, QStringLiteral("Edge Matte"));
  });
  matteNote_ =
      new GStatusLine(QStringLiteral("GIF pixels are either opaque or clear. Soft edges are blended "
                                     "onto the matte; pick the colour of the page the GIF will sit on."),
                      GBadgeTone::info);
  // The starting choice is a placeholder until sync() below puts in the first clip's own fit.
  fit_ = new GSelect(QStringLiteral("Picture fit"), choiceValue(Fit::fit),
                     {fitOption(Fit::fit, "Fit", "Whole picture, padded"),
                      fitOption(Fit::fill, "Fill", "Covers the canvas, edges cut"),
                      fitOption(Fit::stretch, "Stretch", "Distorts to the canvas shape")});
  fitRow_ = new GInspectorRow(QStringLiteral("Picture"), fit_);
  connect(fit_, &GSelect::selectionWritten, this, [this](const QVariant& value) {
    // Read again at the choice: the first clip may have changed since the popover opened.
    if (const ProjectSnapshot::Clip* clip = fitClip(document_))
      canvas_.setClipOnce(clip->id, ClipFields{.fit = chosenCase<Fit>(value)}, QStringLiteral("Picture Fit"));
  });
  // The casts give the list one element type, which the loop needs. The order here is the order on
  // screen, and adding a row to the column hands it to the popover's widget tree.
  for (QWidget* row : {static_cast<QWidget*>(backgroundRow_), static_cast<QWidget*>(matteRow_),
                       static_cast<QWidget*>(matteNote_), static_cast<QWidget*>(fitRow_)})
    column.addWidget(row);

  document.onSnapshotChanged(this, [this] { sync(); });
  // The subscription above is for later changes; this call sets up the first state, including
  // which rows are hidden.
  sync();
}

GColorWell* CanvasPopover::backgroundWell() const {
  // isHidden() asks about the row's own flag. isVisible() would also be false while the popover
  // itself is not on screen, and the accessors would then return null for rows that are in use.
  return backgroundRow_->isHidden() ? nullptr : background_;
}
GColorWell* CanvasPopover::matteWell() const { return matteRow_->isHidden() ? nullptr : matte_; }
GStatusLine* CanvasPopover::matteNote() const { return matteNote_->isHidden() ? nullptr : matteNote_; }
GSelect* CanvasPopover::fitSelect() const { return fitRow_->isHidden() ? nullptr : fit_; }

// Leaves width_ and height_ alone, so a size being typed survives a snapshot change made
// elsewhere.
void CanvasPopover::sync() {
  const auto& snapshot = document_.snapshot();
  backgroundRow_->setHidden(!snapshot);
  // With a background of "#33669900" the matte row and its note show. "#336699FF" hides them, and
  // so does "#336600", which ends in 00 but has only seven characters and no alpha.
  const bool matte = snapshot && showsMatte(snapshot->canvas.background);
  matteRow_->setHidden(!matte);
  matteNote_->setHidden(!matte);
  // Without a snapshot the wells keep their last colours, unseen, because their rows were hidden
  // just above.
  if (snapshot) {
    background_->setHex(snapshot->canvas.background);
    matte_->setHex(snapshot->canvas.matte);
  }
  const ProjectSnapshot::Clip* clip = fitClip(document_);
  // A project with no clip on its first track has nothing to fit, so the row goes away and the
  // select keeps its old choice.
  fitRow_->setHidden(!clip);
  if (clip) fit_->setSelection(choiceValue(clip->fit));
}

}  // namespace zoetra

#include "moc_CanvasPopover.cpp"
