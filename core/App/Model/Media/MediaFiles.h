// MediaFiles: the media files a document window holds, loaded and missing, as its views read them.
#pragma once

#include <QObject>
#include <QString>
#include <map>

#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"

namespace zoetra {

// Read-only: the window's media part finds, registers and relinks the files. Main thread only.
class MediaFiles : public QObject {
  Q_OBJECT

 public:
  // Asset id → its loaded file.
  virtual const std::map<QString, MediaAsset>& media() const = 0;
  // Asset id → the project's record of a file that was not found.
  virtual const std::map<QString, ProjectSnapshot::Asset>& missingMedia() const = 0;

 signals:
  // Each on every assignment, also of an equal value.
  void mediaChanged();
  void missingMediaChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
