// CanvasTools: the tools a person takes up on a document window's canvas: editing a mask with its
// brush, the key-colour eyedropper, and a caption opened for editing in place.
#pragma once

#include <QString>

namespace zoetra {

// What each changes belongs to the window, not the project (no edit, no undo step); views watch it
// among the window's published properties. Implemented by the document window; main thread only.
class CanvasTools {
 public:
  // Notes "view.changed" when that changes.
  virtual void editMask(bool editing) = 0;
  // A fraction of the canvas; a change is noted at most once in 2 s.
  virtual void chooseBrushRadius(double radius) = 0;
  // The canvas's next click picks the filter's key colour. Starting or ending notes "view.changed";
  // a start for another filter moves the eyedropper there.
  virtual void startEyedropper(const QString& filterID) = 0;
  virtual void endEyedropper() = 0;
  // The canvas opened the caption it was asked to edit in place: the request is done.
  virtual void takeCaptionEditRequest() = 0;

 protected:
  ~CanvasTools() = default;
};

}  // namespace zoetra
