// The stand-in canvas area.
#include "Views/StandInCanvas.h"

#include <QPainter>

#include "App/Model/DocumentWindowModel.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraDesign.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Playback/PreviewController.h"
#include "Views/PreviewCanvasView.h"

namespace zoetra {

StandInCanvas::StandInCanvas(DocumentWindowModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
  G::followTheme(*this);
  controller_ = dynamic_cast<PreviewController*>(&model.preview());
  if (controller_) {
    view_ = new PreviewCanvasView(this);
    controller_->attach(view_);
    controller_->show(model.playhead());
  }
  connect(&model, &DocumentWindowModel::snapshotChanged, this, &StandInCanvas::place);
  connect(&model, &DocumentWindowModel::evidenceCanvasChanged, this, &StandInCanvas::place);
  place();
}

StandInCanvas::~StandInCanvas() {
  if (controller_ && model_) controller_->attach(nullptr);
}

QRectF StandInCanvas::canvasRect() const {
  if (!model_ || !model_->snapshot()) return {};
  const ProjectSnapshot::Canvas& canvas = model_->snapshot()->canvas;
  if (canvas.width <= 0 || canvas.height <= 0) return {};
  return ZoetraDesign::Layout::fit(qreal(canvas.width) / qreal(canvas.height), QRectF(rect()), inset);
}

void StandInCanvas::place() {
  if (view_) {
    view_->setGeometry(canvasRect().toAlignedRect());
    view_->setVisible(model_ && !model_->evidenceCanvas() && !canvasRect().isEmpty());
  }
  update();
}

void StandInCanvas::resizeEvent(QResizeEvent*) { place(); }

void StandInCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), G::palette().canvasBackdrop());
  if (!model_ || !model_->evidenceCanvas()) return;
  const QImage& still = *model_->evidenceCanvas();
  QRectF target = canvasRect();
  if (target.isEmpty() && !still.isNull() && still.height() > 0) {
    target = ZoetraDesign::Layout::fit(qreal(still.width()) / still.height(), QRectF(rect()), inset);
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, still);
}

}  // namespace zoetra
