// VideoExportReader: a movie's frames, forwards only, for the off-screen renderer.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "Base/PlatformError.h"
#include "Media/VideoFrameConverter.h"
#include "Media/VideoPixelSettings.h"
#include "Media/VideoStreamDecoder.h"

namespace zoetra {

class PixelBuffer;

// Answers each request with the latest frame that begins at or before the requested time, decoding
// forwards as far as needed; it never rewinds (the renderer makes a new reader for that). Frames
// come out as BGRA pixel buffers at the settings' size, in the stored orientation.
//
// Not thread-safe and not tied to a thread: one thread at a time opens and asks it, and decoding
// happens on that thread. Buffers it hands out stay valid for as long as someone holds them, also
// after the reader is gone. Times are flicks of the source's own timeline.
class VideoExportReader {
 public:
  // The movie cannot be read here; `detail()` says why ("no video track", "output rejected",
  // "start failed" or FFmpeg's text).
  class Failure : public std::exception, public ReportableError {
   public:
    enum class Kind { cannotRead };

    static Failure cannotRead(const QString& detail) { return Failure(detail); }

    Kind kind() const { return Kind::cannotRead; }
    const QString& detail() const { return detail_; }
    const char* what() const noexcept override { return what_.constData(); }
    QString userText() const override { return detail_; }
    PlatformError platformError() const override {
      return {QStringLiteral("VideoExportReader.Failure"), static_cast<int>(kind())};
    }

    friend bool operator==(const Failure& a, const Failure& b) { return a.detail_ == b.detail_; }

   private:
    explicit Failure(const QString& detail) : detail_(detail), what_(detail.toUtf8()) {}

    QString detail_;
    QByteArray what_;
  };

  // Opens the movie for frames wanted from `from` on; decoding begins at the key frame at or
  // before one second earlier. Throws Failure, or std::system_error in the "ffmpeg" category when
  // libavformat cannot open or probe the file.
  VideoExportReader(const QUrl& url, int64_t from, const VideoPixelSettings& settings);
  VideoExportReader(const QString& path, int64_t from, const VideoPixelSettings& settings);
  ~VideoExportReader();
  VideoExportReader(const VideoExportReader&) = delete;
  VideoExportReader& operator=(const VideoExportReader&) = delete;

  // The frame shown at `time`: the first frame for an earlier time, the last one after the end,
  // the previous answer (the same buffer) for a time before it. Null only when no frame could be
  // decoded at all. Never throws for bad data: a decode error ends the stream there.
  std::shared_ptr<const PixelBuffer> frame(int64_t time);

  // Called before each frame is decoded, on the decoding thread: a frame far from its key frame
  // decodes a long run of them, and work that must give way (an estimate beside playback)
  // waits there. What it throws comes out of frame(), after which the reader is not asked again.
  void setBeforeDecode(std::function<void()> beforeDecode) { beforeDecode_ = std::move(beforeDecode); }

 private:
  struct Decoded {
    int64_t time = 0;
    std::shared_ptr<const PixelBuffer> buffer;
  };

  std::optional<Decoded> next();
  bool decodeFirst(int64_t& time);
  bool decodeNext(AVFrame* frame, int64_t& time);

  std::unique_ptr<VideoStreamDecoder> decoder_;
  VideoPixelSettings settings_;
  VideoFrameConverter converter_;
  int64_t rangeStart_ = 0;
  bool started_ = false;  // the frames before the one shown at rangeStart_ are behind us
  FramePtr frame_;
  FramePtr ahead_;  // a decoded frame read past the start, not yet converted
  int64_t aheadTime_ = 0;
  bool haveAhead_ = false;

  std::optional<Decoded> current_;
  std::optional<Decoded> upcoming_;
  bool finished_ = false;
  std::function<void()> beforeDecode_;
};

}  // namespace zoetra
