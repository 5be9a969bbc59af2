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

}  // namespace zoetra
