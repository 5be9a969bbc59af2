// StandInCanvas: the ready phase's canvas area until the real one exists: the project drawn by the
// model's preview, fitted on the canvas backdrop, or the evidence still while one is set.
#pragma once

#include <QPointer>
#include <QWidget>

namespace zoetra {

class DocumentWindowModel;
class PreviewCanvasView;
class PreviewController;

// Main thread. Attaches a view to the model's preview when the preview draws (a PreviewController)
// and detaches it again when it goes; with any other preview only the evidence still shows.
class StandInCanvas : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal inset = 24;

  StandInCanvas(DocumentWindowModel& model, QWidget* parent = nullptr);
  ~StandInCanvas() override;

  PreviewCanvasView* previewView() const { return view_; }
  // Where the canvas lies: the project's aspect fitted inside, or nothing without a project.
  QRectF canvasRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QPointer<DocumentWindowModel> model_;
  PreviewController* controller_ = nullptr;
  PreviewCanvasView* view_ = nullptr;
};

}  // namespace zoetra
