// ScreenRecorder: a rectangle of a display, a whole display or one window recorded into a
// QuickTime movie: the frames paced, queued and written here, read from the source of each (the X
// server's root or a window, or the desktop's screen sharing).
#pragma once

#include <QRectF>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "Capture/CaptureSettings.h"
#include "Capture/Portal/SharedScreenSource.h"
#include "Capture/Recorder.h"
#include "Capture/StreamShape.h"

namespace zoetra {

class ScreenRecorder final : public Recorder {
 public:
  // A rectangle of one display, in points in the display's own coordinates.
  struct Area {
    uint32_t displayID = 0;
    QRectF rect;
  };
  // A display or a window picked from the list of what is on screen.
  struct Target {
    enum class Kind { display, window };
    Kind kind = Kind::window;
    uint32_t id = 0;  // a display id, or a window (client or frame)
  };
  // One window of this application (a QWindow's winId()).
  struct OwnWindow {
    uint32_t window = 0;
  };
  // What the desktop's screen sharing hands over, where the session is Wayland's.
  using Shared = SharedScreenSource::Request;
  using Source = std::variant<Area, Target, OwnWindow, Shared>;

  struct Stats {
    int64_t captured = 0;   // frames grabbed
    int64_t written = 0;    // frames handed to the encoder
    int64_t dropped = 0;    // deadlines missed, and frames that found the encoder's queue full
    int64_t queueFull = 0;  // of those, the frames that found the queue full
    // Where the desktop shares the screen: the pictures it sent that the movie shows, and when the
    // last of them was on screen, from the movie's start (a still screen sends none after its last
    // change, a stalled stream none after it stalled).
    int64_t pictures = 0;
    std::chrono::nanoseconds lastPictureAt{0};
    // The movie's first second: frames kept, and by how much the picture of its first frame and
    // of its oldest one came before the movie's start (at most zero: none older than the start).
    int64_t keptInFirstSecond = 0;
    std::chrono::nanoseconds firstFrameAge{0};
    std::chrono::nanoseconds oldestAge{0};
  };

  // `excluded`: windows kept out of area and display recordings (a window's ignores them). `scale`: the
  // display's pixels per point; without one the screen showing the display says.
  ScreenRecorder(Source source, CaptureSettings settings, std::vector<uint32_t> excluded, QString output,
                 std::optional<double> scale = std::nullopt);
  ~ScreenRecorder() override;

  QString output() const override { return output_; }
  void setMaximumLength(std::chrono::nanoseconds length) override { limit_ = length; }
  // Resolves the display or window again (gone: CaptureError noDisplay), or asks the desktop to
  // share one (refused: CaptureError notShared), opens the movie and starts capturing; a failed start
  // leaves nothing at output().
  QCoro::Task<> start() override;
  // Ends capture, drains the encoder and moves the movie into place. A display or window that went
  // away while recording keeps the movie up to then; an encode or write failure keeps nothing;
  // either way CaptureError failed follows. After a failed start, or a second time, returns at once.
  QCoro::Task<> stop() override;
  QCoro::Task<> cancel() override;
  void hold() override;
  void resume() override;

  // Safe from any thread.
  Stats stats() const;
  // True once capture or encoding has failed; stop() will throw.
  bool streamFailed() const;
  // The shape of the running (or last) recording; the default shape before a start.
  StreamShape shape() const;
  // What the desktop handed back for the next shared recording, once started; empty otherwise.
  const QString& restoreToken() const { return restoreToken_; }

  // What a running recording shares with its threads; opaque.
  struct Session;

 private:
  enum class State { created, starting, recording, finished };

  Source source_;
  CaptureSettings settings_;
  std::vector<uint32_t> excluded_;
  QString output_;
  std::optional<double> scale_;
  std::optional<std::chrono::nanoseconds> limit_;
  State state_ = State::created;
  std::shared_ptr<Session> session_;
  QString restoreToken_;
};

}  // namespace zoetra
