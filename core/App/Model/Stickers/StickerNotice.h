// StickerNotice: what the sticker library last did, as a document window shows it for a while.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace zoetra {

// Read-only: the window's stickers part writes it, and a view dismisses it through WindowPanels.
// Main thread only.
class StickerNotice : public QObject {
  Q_OBJECT

 public:
  // None while no notice shows.
  virtual const std::optional<QString>& notice() const = 0;

 signals:
  // On every assignment, also of an equal value.
  void noticeChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
