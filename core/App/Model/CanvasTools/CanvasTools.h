// CanvasTools: the tools a person takes up on a document window's canvas: editing a mask with its
// brush, the key-colour eyedropper, and a caption opened for editing in place; and the still the
// canvas shows in place of the live preview while the automation writes its evidence.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

namespace zoetra {

// What each changes belongs to the window, not the project (no edit, no undo step). The window's
// canvas-tool part implements it; views hold it for the window's life and change the tools only
// through the operations, which note what the person did. Main thread only.
class CanvasTools : public QObject {
  Q_OBJECT

 public:
  // The caption the canvas is asked to open for editing in place.
  virtual const std::optional<QString>& captionEditRequest() const = 0;
  virtual bool maskEditing() const = 0;
  // A fraction of the canvas.
  virtual double brushRadius() const = 0;
  // The filter whose key colour the canvas's next click picks.
  virtual const std::optional<QString>& eyedropperFilter() const = 0;
  virtual const std::optional<QImage>& evidenceCanvas() const = 0;

  // Notes "view.changed" when that changes.
  virtual void editMask(bool editing) = 0;
  // A change is noted at most once in 2 s.
  virtual void chooseBrushRadius(double radius) = 0;
  // Starting or ending notes "view.changed"; a start for another filter moves the eyedropper there.
  virtual void startEyedropper(const QString& filterID) = 0;
  virtual void endEyedropper() = 0;
  // The canvas opened the caption it was asked to edit in place: the request is done.
  virtual void takeCaptionEditRequest() = 0;

 signals:
  void captionEditRequestChanged();
  void maskEditingChanged();
  void brushRadiusChanged();
  void eyedropperFilterChanged();
  void evidenceCanvasChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
