// MediaPictures: what views read of a document's media pictures: the decoded stills and the video
// thumbnail strips, with the signal of a new still.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <map>

namespace zoetra {

class ThumbnailCache;

// Main thread only. A strip tells of its own new frames; stillsChanged tells of a new still.
class MediaPictures : public QObject {
  Q_OBJECT

 public:
  // Asset id → its still, within 160 pixels.
  virtual const std::map<QString, QImage>& stills() const = 0;
  // Asset id → the video's strip (24 frames, 56 points high), owned by this object.
  virtual const std::map<QString, ThumbnailCache*>& strips() const = 0;

 signals:
  void stillsChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
