// CanvasPopover: reframes the output: a canvas size applied with a button, the background colour,
// the edge matte of a transparent background, and how the first clip fits the canvas.
#pragma once

#include <QWidget>

namespace zoetra {

class CanvasSlice;
class GButton;
class GColorWell;
class GInspectorRow;
class GSelect;
class GStatusLine;
class GStepperField;
class SnapshotReader;

// The size fields are the popover's own: they take the canvas size once, when it is made for
// showing (480 × 270 without a snapshot), and only Apply Size hands them to the model. Background,
// matte and fit follow the current snapshot. Each control is one named step through the model.
// Main thread; the model outlives it.
class CanvasPopover : public QWidget {
  Q_OBJECT

 public:
  CanvasPopover(const SnapshotReader& document, CanvasSlice& canvas, QWidget* parent = nullptr);

  int editedWidth() const { return width_; }
  int editedHeight() const { return height_; }
  GStepperField& widthField() const { return *widthField_; }
  GStepperField& heightField() const { return *heightField_; }
  GButton& applyButton() const { return *apply_; }
  // Rows shown only when the snapshot calls for them; none while hidden.
  GColorWell* backgroundWell() const;
  GColorWell* matteWell() const;
  GStatusLine* matteNote() const;
  GSelect* fitSelect() const;

 private:
  void sync();

  const SnapshotReader& document_;
  CanvasSlice& canvas_;
  int width_ = 480;
  int height_ = 270;
  GStepperField* widthField_ = nullptr;
  GStepperField* heightField_ = nullptr;
  GButton* apply_ = nullptr;
  GInspectorRow* backgroundRow_ = nullptr;
  GColorWell* background_ = nullptr;
  GInspectorRow* matteRow_ = nullptr;
  GColorWell* matte_ = nullptr;
  GStatusLine* matteNote_ = nullptr;
  GInspectorRow* fitRow_ = nullptr;
  GSelect* fit_ = nullptr;
};

}  // namespace zoetra
