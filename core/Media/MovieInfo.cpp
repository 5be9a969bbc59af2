// MovieInfo::probe over libavformat: streams, protection, display matrix, colour and duration.
#include "Media/MovieInfo.h"

extern "C" {
#include <libavutil/encryption_info.h>
#include <libavutil/mathematics.h>
}

#include "Engine/EngineError.h"
#include "Media/MovieInput.h"

namespace zoetra {

namespace {

bool isEncrypted(const AVStream* stream) {
  const uint32_t tag = stream->codecpar->codec_tag;
  if (tag == MKTAG('e', 'n', 'c', 'v') || tag == MKTAG('e', 'n', 'c', 'a')) return true;
  size_t size = 0;
  return av_stream_get_side_data(stream, AV_PKT_DATA_ENCRYPTION_INIT_INFO, &size) != nullptr ||
         av_stream_get_side_data(stream, AV_PKT_DATA_ENCRYPTION_INFO, &size) != nullptr;
}

int64_t toFlicks(int64_t value, AVRational timeBase) {
  if (timeBase.num <= 0 || timeBase.den <= 0) return 0;
  return av_rescale_rnd(value, int64_t(timeBase.num) * Flicks::perSecond, timeBase.den, AV_ROUND_NEAR_INF);
}

}  // namespace

std::array<double, 4> displayMatrix(const AVStream* stream) {
  size_t size = 0;
  const auto* matrix =
      reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
  if (!matrix || size < 9 * sizeof(int32_t)) return {1, 0, 0, 1};
  // 16.16 fixed point in the container's row order: a b u / c d v / tx ty w.
  return {matrix[0] / 65536.0, matrix[1] / 65536.0, matrix[3] / 65536.0, matrix[4] / 65536.0};
}

MovieInfo MovieInfo::probe(const QString& path) {
  InputFormatPtr format = openMovieInput(path);
  AVFormatContext* fc = format.get();

  pictureStream(fc);  // examines containers that list no usable video stream up front

  MovieInfo info;
  int64_t longestVideo = 0;
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVStream* stream = fc->streams[i];
    if (avcodec_find_decoder(stream->codecpar->codec_id)) info.playable = true;
    if (isEncrypted(stream)) info.hasProtectedContent = true;
    if (!isPicture(stream)) continue;
    if (stream->duration != AV_NOPTS_VALUE)
      longestVideo = std::max(longestVideo, toFlicks(stream->duration, stream->time_base));
    if (info.hasVideo) continue;
    info.hasVideo = true;
    info.naturalWidth = stream->codecpar->width;
    info.naturalHeight = stream->codecpar->height;
    const auto [a, b, c, d] = displayMatrix(stream);
    info.a = a;
    info.b = b;
    info.c = c;
    info.d = d;
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
      info.nominalFrameRate = float(av_q2d(stream->avg_frame_rate));
    }
    const AVColorTransferCharacteristic transfer = stream->codecpar->color_trc;
    info.isHDR = transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
  }
  info.duration = fc->duration != AV_NOPTS_VALUE && fc->duration > 0 ? toFlicks(fc->duration, AV_TIME_BASE_Q)
                                                                     : longestVideo;
  return info;
}

}  // namespace zoetra
