// ResizePopover: the output size of the GIF, scaled from the picture: width and height with the
// aspect lock, the picture's own size and common widths, and how the size compares with the picture.
#pragma once

#include <QList>
#include <QWidget>

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class GButton;
class GCheckbox;
class GStatusLine;
class GStepperField;
class MediaFiles;

// Every change is one "Resize" step through the model's setCanvasSize, and only when the size
// differs from the canvas; the fields always show the current canvas (480 × 270 without a
// snapshot, when nothing is applied). The lock starts on. Main thread; the model outlives it.
class ResizePopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int presets[] = {640, 480, 400, 360, 320, 240};

  ResizePopover(DocumentWindowProperties& state, const MediaFiles& media, CanvasSlice& canvas,
                QWidget* parent = nullptr);

  GStepperField& widthField() const { return *width_; }
  GStepperField& heightField() const { return *height_; }
  GCheckbox& lockBox() const { return *lock_; }
  bool locked() const;
  GButton& originalButton() const { return *original_; }
  // The preset buttons in the order of `presets`.
  const QList<GButton*>& presetButtons() const { return presetButtons_; }
  // The line comparing the size with the picture; none without a picture size.
  GStatusLine* statusLine() const;

 private:
  void sync();
  double aspect() const;
  // Applies (w, h) when a snapshot exists and the canvas is not that size already.
  void resize(int width, int height);
  void resizeWidth(int width);
  void resizeHeight(int height);
  void useOriginal();

  DocumentWindowProperties& state_;
  CanvasSlice& canvas_;
  GStepperField* width_ = nullptr;
  GStepperField* height_ = nullptr;
  GCheckbox* lock_ = nullptr;
  GButton* original_ = nullptr;
  QList<GButton*> presetButtons_;
  GStatusLine* info_ = nullptr;
  GStatusLine* warning_ = nullptr;
  QString originalTip_;
};

}  // namespace zoetra
