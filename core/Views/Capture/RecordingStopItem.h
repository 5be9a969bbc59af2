// RecordingStopItem: the tray's stop item, present only while a recording runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

namespace zoetra {

class CaptureCoordinator;

class RecordingStopItem final : public QObject {
  Q_OBJECT
 public:
  explicit RecordingStopItem(CaptureCoordinator& coordinator, QObject* parent = nullptr);
  ~RecordingStopItem() override;

  // Shows the item where the desktop has a tray; nothing otherwise.
  void install();
  void remove();
  QSystemTrayIcon* icon() const { return icon_; }

  // The item's click: stops with "menubar".
  void stopFromMenuBar();

 private:
  CaptureCoordinator& coordinator_;
  QPointer<QSystemTrayIcon> icon_;
};

}  // namespace zoetra
