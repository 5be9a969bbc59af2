// WindowPicker: the window that chooses the display or the other application's window a screen
// recording records.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "Capture/PickableContent.h"

namespace zoetra {

class CaptureCoordinator;
class GButton;
class WindowPickerList;

// "Window or Display": one list of the displays and the other processes' windows, "Cancel" and
// "Record". A pick begins a "picker" recording; Cancel, Esc or closing the window only notes the
// cancel. One picker at a time; main thread only.
class WindowPicker final : public QWidget {
  Q_OBJECT

 public:
  using Lister = std::function<std::vector<PickableContent>()>;

  // Shows the picker for `coordinator`, or raises the open one. When the list cannot be read (no
  // X display) the coordinator shows the failure and notes "capture.picker"; no window opens.
  // `lister` defaults to PickableContent::list().
  static void present(CaptureCoordinator& coordinator, Lister lister = {});
  // The open picker, or none.
  static WindowPicker* current();

  const std::vector<PickableContent>& entries() const { return entries_; }
  int selected() const;
  void select(int row);
  GButton& recordButton() const { return *record_; }
  GButton& cancelButton() const { return *cancel_; }

  // The Record button's action: the selected entry, if any, is recorded.
  void record();
  // Cancel and Esc.
  void cancelPick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  WindowPicker(CaptureCoordinator& coordinator, std::vector<PickableContent> entries);
  void finish();

  QPointer<CaptureCoordinator> coordinator_;
  std::vector<PickableContent> entries_;
  WindowPickerList* list_;
  GButton* record_;
  GButton* cancel_;
  bool answered_ = false;
};

}  // namespace zoetra
