// openMovieInput and the sorting of FFmpeg's open errors.
#include "Media/MovieInput.h"

#include <QFile>
#include <cerrno>
#include <system_error>

#include "Media/MediaAssetError.h"

namespace zoetra {

namespace {

// AVERROR(e) is -e for the system's errno values; FFmpeg's own codes are large negative tags.
// EINVAL is what demuxers give for data they refuse, so it counts as damaged data.
bool isSystemError(int code) { return code < 0 && -code < 4096 && -code != EINVAL && -code != ENOSYS; }

}  // namespace

InputFormatPtr openMovieInput(const QString& path) {
  AVFormatContext* raw = nullptr;
  const QByteArray native = QFile::encodeName(path);
  const int result = avformat_open_input(&raw, native.constData(), nullptr, nullptr);
  if (result < 0) {
    if (isSystemError(result)) throw std::system_error(-result, std::generic_category(), path.toStdString());
    throw MediaAssetError(MediaAssetError::Failure::unreadable);
  }
  return InputFormatPtr(raw);
}

bool isPicture(const AVStream* stream) {
  return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
         !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

AVStream* pictureStream(AVFormatContext* format) {
  auto first = [format]() -> AVStream* {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (isPicture(format->streams[i])) return format->streams[i];
    }
    return nullptr;
  };
  const AVStream* listed = first();
  if (!listed || listed->codecpar->width <= 0 || listed->avg_frame_rate.num <= 0) {
    format->probesize = 2'000'000;
    // A failure leaves what the header listed, which the callers judge.
    avformat_find_stream_info(format, nullptr);
  }
  return first();
}

}  // namespace zoetra
