// VideoExportReader: the starting seek, dropping the frames before the range, and the forward walk.
#include "Media/VideoExportReader.h"

#include "Engine/EngineError.h"
#include "Media/PixelBuffer.h"

namespace zoetra {

VideoExportReader::VideoExportReader(const QUrl& url, int64_t from, const VideoPixelSettings& settings)
    : VideoExportReader(url.toLocalFile(), from, settings) {}

VideoExportReader::VideoExportReader(const QString& path, int64_t from, const VideoPixelSettings& settings)
    : settings_(settings), frame_(av_frame_alloc()), ahead_(av_frame_alloc()) {
  if (!frame_ || !ahead_) throw std::bad_alloc();
  // A second of lead-in, so a frame that began shortly before the first wanted time is there too.
  rangeStart_ = from > Flicks::perSecond ? from - Flicks::perSecond : 0;
  try {
    decoder_ = std::make_unique<VideoStreamDecoder>(path, VideoStreamDecoder::OnDamage::end);
    if (!canConvert(decoder_->parameters(), settings_))
      throw Failure::cannotRead(QStringLiteral("output rejected"));
    // A fresh demuxer already stands at the start; a seek there could only fail on a file that
    // reads fine from the top.
    if (rangeStart_ > 0) decoder_->seek(rangeStart_);
  } catch (const VideoStreamDecoder::Unusable& e) {
    throw Failure::cannotRead(QString::fromUtf8(e.what()));
  }
}

VideoExportReader::~VideoExportReader() = default;

bool VideoExportReader::decodeNext(AVFrame* frame, int64_t& time) {
  if (beforeDecode_) beforeDecode_();
  return decoder_->next(frame, time);
}

bool VideoExportReader::decodeFirst(int64_t& time) {
  if (!decodeNext(frame_.get(), time)) return false;
  // The seek lands on a key frame up to a whole group early; only the frame on screen at the
  // range's start and what follows it are wanted.
  while (time <= rangeStart_) {
    if (!decodeNext(ahead_.get(), aheadTime_)) return true;
    if (aheadTime_ > rangeStart_) {
      haveAhead_ = true;
      return true;
    }
    std::swap(frame_, ahead_);
    time = aheadTime_;
  }
  return true;
}

std::optional<VideoExportReader::Decoded> VideoExportReader::next() {
  while (!finished_) {
    int64_t time = 0;
    bool got = false;
    if (!started_) {
      started_ = true;
      got = decodeFirst(time);
    } else if (haveAhead_) {
      std::swap(frame_, ahead_);
      time = aheadTime_;
      haveAhead_ = false;
      got = true;
    } else {
      got = decodeNext(frame_.get(), time);
    }
    if (!got) {
      finished_ = true;
      break;
    }
    std::shared_ptr<PixelBuffer> buffer = convertFrame(converter_, frame_.get(), settings_);
    av_frame_unref(frame_.get());
    // A frame the converter refuses is passed over like a sample without an image.
    if (buffer) return Decoded{time, std::move(buffer)};
  }
  return std::nullopt;
}

std::shared_ptr<const PixelBuffer> VideoExportReader::frame(int64_t time) {
  auto currentBuffer = [this] { return current_ ? current_->buffer : nullptr; };
  if (!current_) current_ = next();
  if (!upcoming_) {
    if (finished_) return currentBuffer();
    upcoming_ = next();
    if (!upcoming_) return currentBuffer();
  }
  while (upcoming_) {
    if (time < upcoming_->time) return currentBuffer();
    current_ = std::move(upcoming_);
    upcoming_ = finished_ ? std::nullopt : next();
  }
  return currentBuffer();
}

}  // namespace zoetra
