// DocumentPreview: what a document model asks of the preview that draws its window's canvas.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Engine/EngineProject.h"
#include "Engine/ProjectSnapshot.h"
#include "Export/PreviewQuantizer.h"
#include "Media/ExportSourceInfo.h"

namespace zoetra {

// The preview controller implements this; the model makes only these calls, all on the main
// thread. Times are flicks.
class DocumentPreview {
 public:
  virtual ~DocumentPreview() = default;

  // The project as it stands after an edit, with its media by asset index.
  virtual void configure(std::shared_ptr<EngineProject> project, const ProjectSnapshot& snapshot,
                         const std::map<std::uint32_t, ExportSourceInfo>& media) = 0;
  // Draws the still picture at `time`.
  virtual void show(std::int64_t time) = 0;
  virtual void play() = 0;
  // Also sets the shuttle rate back to 1.
  virtual void pause() = 0;
  // Signed playback speed: 1 forward, −1 backward, up to ±4.
  virtual double shuttleRate() const = 0;
  virtual void setShuttleRate(double rate) = 0;
  // Shows one clip's source alone (crop mode), or the composition when nothing.
  virtual void setSourceClip(const std::optional<QString>& clipID) = 0;
  // Called during playback with the time being drawn.
  virtual void setOnPlaybackTime(std::function<void(std::int64_t)> onPlaybackTime) = 0;
  // The last presented canvas, after the drawing of it has finished; none before the first.
  virtual std::optional<QImage> snapshotCanvas() const { return std::nullopt; }
  // A picture is on its way to the view: what snapshotCanvas gives is about to be replaced.
  virtual bool composing() const { return false; }
  // The picture at the playhead is not on the view yet: a video's frame there is still being sought
  // or awaited, or a picture is being composed. snapshotCanvas gives an earlier one meanwhile.
  virtual bool pictureDue() const { return composing(); }
  // Quantises what it shows to that session's GIF colours; none shows the original colours. Redraws.
  virtual void setGifSession(std::shared_ptr<PreviewQuantizer> session) = 0;
};

// Draws nothing and keeps only what it is told; the model's preview until a window gives it one.
class IdlePreview : public DocumentPreview {
 public:
  void configure(std::shared_ptr<EngineProject>, const ProjectSnapshot&,
                 const std::map<std::uint32_t, ExportSourceInfo>&) override {}
  void show(std::int64_t) override {}
  void play() override {}
  void pause() override { rate_ = 1; }
  double shuttleRate() const override { return rate_; }
  void setShuttleRate(double rate) override { rate_ = rate; }
  void setSourceClip(const std::optional<QString>&) override {}
  void setOnPlaybackTime(std::function<void(std::int64_t)>) override {}
  void setGifSession(std::shared_ptr<PreviewQuantizer>) override {}

 private:
  double rate_ = 1;
};

}  // namespace zoetra
