// StickersHost: what stickers and drops need of the window that owns them: where the playhead and
// the project's end are, registering a file, adding clips and media, selecting the new clip,
// opening a file in the window, and the places a result shows.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"

class QObject;

namespace zoetra {

// Main thread only; the host outlives the stickers part it hands itself to. Times in flicks.
class StickersHost {
 public:
  // Tasks hold it weakly and end when it is gone; the notice's timer is its child.
  virtual QObject& hostObject() = 0;
  virtual bool isReady() const = 0;
  // A window with nothing in it takes an opened file itself.
  virtual bool isReplaceable() const = 0;
  virtual void open(const QUrl& url) = 0;
  virtual const std::optional<ProjectSnapshot>& projectSnapshot() const = 0;
  virtual std::int64_t duration() const = 0;
  virtual std::int64_t playhead() const = 0;

  virtual void registerMedia(const MediaAsset& asset, const QString& id) = 0;
  // One undo step named `actionName`; true when the project changed.
  virtual bool applyEdit(const nlohmann::json& op, const QString& actionName) = 0;
  virtual void selectClip(const std::optional<QString>& id) = 0;
  // Reads the files and adds the readable ones as the window's own import does; may be dropped.
  virtual QCoro::Task<> addMedia(std::vector<QUrl> urls, std::int64_t at, std::optional<QString> track,
                                 QString via) = 0;

  virtual void showBanner(const QString& text) = 0;
  virtual void announce(const QString& text) = 0;

 protected:
  ~StickersHost() = default;
};

}  // namespace zoetra
