// CropBar: the row above the canvas while cropping: the aspect presets, the crop's size in source
// pixels, and Reset, Cancel and Apply Crop.
#pragma once

#include <QWidget>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class GButton;
class GSegmented;

// No background of its own; the canvas area gives it the canvas's width and 32 points above the
// canvas, or two rows where it is narrower than its contents. Each button notes its command before it acts; a
// new aspect notes "view.changed" after it is set. Escape and Return are Cancel's and Apply Crop's shortcuts,
// but the document key map claims both before any shortcut while cropping, so each acts once. Main thread.
class CropBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int spacing = 8;

  CropBar(DocumentWindowProperties& state, CanvasSlice& canvas, QWidget* parent = nullptr);

  GSegmented& aspect() const { return *aspect_; }
  // "1080 × 1080", empty without a draft or a source size.
  QString sizeText() const;
  // The width its controls and the size between them need; the canvas area widens the bar to it
  // over a narrower canvas.
  QSize sizeHint() const override;
  GButton& resetButton() const { return *reset_; }
  GButton& cancelButton() const { return *cancel_; }
  GButton& applyButton() const { return *apply_; }
  // Whether its buttons stand in a row of their own below the aspect: it is narrower than its
  // contents.
  bool stacked() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();
  static QString sizeText(const ProjectSnapshot::Crop& crop, const QSizeF& source);

  DocumentWindowProperties& state_;
  CanvasSlice& canvas_;
  GSegmented* aspect_;
  GButton* reset_;
  GButton* cancel_;
  GButton* apply_;
};

}  // namespace zoetra
