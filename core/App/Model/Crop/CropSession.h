// CropSession: what views read of a document window's crop session: the pending crop rectangle
// over one clip's source, its aspect, the clip it frames, with the signals of the draft and aspect.
#pragma once

#include <QObject>
#include <QSizeF>
#include <optional>

#include "App/Model/Shared/DocumentWindowState.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra {

// Main thread only. Crops are fractions of the source, sizes source pixels.
class CropSession : public QObject {
  Q_OBJECT

 public:
  // A draft exists exactly while crop mode is on.
  virtual const std::optional<ProjectSnapshot::Crop>& draft() const = 0;
  virtual CropAspect aspect() const = 0;
  bool isCropping() const { return draft().has_value(); }
  // The selected clip, else the first clip of the project.
  virtual std::optional<ProjectSnapshot::Clip> framingClip() const = 0;
  // The framing clip's loaded media, upright; none without either.
  virtual std::optional<QSizeF> sourceSize() const = 0;
  virtual std::optional<QSizeF> croppedSourceSize() const = 0;

 signals:
  // On every assignment, also of an equal value.
  void draftChanged();
  void aspectChanged();

 protected:
  using QObject::QObject;
};

}  // namespace zoetra
