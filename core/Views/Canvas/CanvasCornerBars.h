// The canvas's two corner bars: the Original/GIF switch at the top left, and the output size with
// the size estimate at the top right.
#pragma once

#include <QWidget>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

class EstimateBadge;
class ExportJobs;
class ExportOperations;
class GSegmented;
class SnapshotReader;

// "480 × 270" in the monospaced face; read as "GIF size 480 by 270 pixels". Main thread.
class CanvasSizeLabel : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  explicit CanvasSizeLabel(QWidget* parent = nullptr);

  // None hides the label.
  void setCanvasSize(std::optional<QSize> size);
  QString text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QSize> size_;
};

// The compact "Canvas view" switch, writing the model's GIF preview. Its size hint is the bar's
// measured size.
GSegmented* makeCanvasViewSwitch(ExportJobs& jobs, ExportOperations& operations, QWidget* parent);

// The right corner bar: the size label (with a project) and the estimate badge, 8 apart, centred
// vertically in the height it is given. Follows the model; its size hint changes with its contents
// and the area lays out again. Main thread.
class CanvasInfoBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int spacing = 8;

  CanvasInfoBar(const SnapshotReader& document, const ExportJobs& jobs, QWidget* parent = nullptr);

  CanvasSizeLabel& sizeLabel() const { return *size_; }
  EstimateBadge& badge() const { return *badge_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void place();

  const SnapshotReader& document_;
  const ExportJobs& jobs_;
  CanvasSizeLabel* size_;
  EstimateBadge* badge_;
};

}  // namespace zoetra
