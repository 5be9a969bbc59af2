// MovieExporter: staged frames flattened, converted to BT.709 4:2:0 and muxed by libavformat.
#include "Export/MovieExporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <map>

#include "Export/EncodedFile.h"
#include "Export/ExportFrameStaging.h"
#include "Export/PartialFile.h"
#include "Media/FFmpegError.h"
#include "Media/FFmpegPointers.h"
#include "Render/TextRasterizer.h"

namespace zoetra::MovieExporter {

namespace {

EngineError invalid(const QString& message) {
  return EngineError(EngineError::Kind::invalid, QString(), message);
}

// The encoder, the muxer and the converter of one movie; the temporary file is removed unless
// the movie was moved into place.
class Writer {
 public:
  Writer(ExportFormat format, QSize size, double fps, const QString& path)
      : file_(path, QStringLiteral(".") + fileExtension(format)),
        encoded_(format == ExportFormat::hevc ? "mov" : "mp4", movieCodec(format), file_,
                 [&](AVCodecContext& encoder) {
                   encoder.width = size.width();
                   encoder.height = size.height();
                   encoder.pix_fmt = AV_PIX_FMT_YUV420P;
                   encoder.framerate = av_d2q(fps, 100000);
                   encoder.bit_rate = std::max<int64_t>(int64_t(size.width()) * size.height() * 8, 1'000'000);
                   encoder.colorspace = AVCOL_SPC_BT709;
                   encoder.color_primaries = AVCOL_PRI_BT709;
                   encoder.color_trc = AVCOL_TRC_BT709;
                   encoder.color_range = AVCOL_RANGE_MPEG;
                   // Without reordering each sample's duration in the file is its own delay: with
                   // B-frames the container's durations follow decode order and the movie would
                   // end early.
                   encoder.max_b_frames = 0;
                   if (format == ExportFormat::hevc)
                     av_opt_set(encoder.priv_data, "x265-params", "log-level=error:bframes=0", 0);
                 }) {
    // The QuickTime muxer's default tag is "hev1", which many players refuse.
    if (format == ExportFormat::hevc) encoded_.stream().codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_track_timescale", "100", 0);
    encoded_.start(options);
    converter_.reset(sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGRA, size.width(), size.height(),
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                                    nullptr));
    if (!converter_) throw invalid(QStringLiteral("Out of memory for movie frames."));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(converter_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }

  // One opaque BGRA frame (rows packed) presented at `pts` centiseconds for `delay`.
  void append(const uint8_t* bgra, int64_t pts, int delay) {
    const AVCodecContext& encoder = encoded_.encoder();
    FramePtr frame(av_frame_alloc());
    if (!frame) throw invalid(QStringLiteral("Out of memory for movie frames."));
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = encoder.width;
    frame->height = encoder.height;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
      throw invalid(QStringLiteral("Out of memory for movie frames."));
    const uint8_t* source[4] = {bgra, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {encoder.width * 4, 0, 0, 0};
    sws_scale(converter_.get(), source, sourceStride, 0, encoder.height, frame->data, frame->linesize);
    frame->pts = pts;
    delays_[pts] = delay;
    encoded_.send(*frame, stampDuration());
  }

  void finish() {
    encoded_.finish(stampDuration());
    file_.commit();
  }

 private:
  static const AVCodec& movieCodec(ExportFormat format) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format == ExportFormat::hevc ? "libx265" : "libx264");
    if (!codec) throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));
    return *codec;
  }

  // The encoder holds and reorders frames, so each packet's duration is looked up by its pts.
  std::function<void(AVPacket&)> stampDuration() {
    return [this](AVPacket& packet) {
      const auto delay = delays_.find(packet.pts);
      packet.duration = delay != delays_.end() ? delay->second : 0;
    };
  }

  // First, so the file is removed after the muxer closed it.
  PartialFile file_;
  EncodedFile encoded_;
  ScalerPtr converter_;
  std::map<int64_t, int> delays_;
};

}  // namespace

void flattenRow(uint8_t* row, int count, QStringView background) {
  const std::array<float, 4> colour = TextRasterizer::rgba(background);
  const int blue = int(colour[2] * 255), green = int(colour[1] * 255), red = int(colour[0] * 255);
  for (int x = 0; x < count; ++x) {
    uint8_t* p = row + 4 * x;
    if (p[3] == 255) continue;
    const int m = 255 - p[3];
    p[0] = uint8_t(std::min(255, p[0] + (blue * m + 127) / 255));
    p[1] = uint8_t(std::min(255, p[1] + (green * m + 127) / 255));
    p[2] = uint8_t(std::min(255, p[2] + (red * m + 127) / 255));
    p[3] = 255;
  }
}

ExportReceipt exportProject(ExportFormat format, const QByteArray& projectJSON,
                            const FrameRenderer::Sources& sources, double scale, const QString& path,
                            const std::function<void(const ExportPhase&)>& progress, std::stop_token stop) {
  ExportFrameStaging staging(projectJSON, sources, scale);
  if (format == ExportFormat::hevcAlpha)
    throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));
  if (!isMovie(format)) throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));
  const ProjectSnapshot& snapshot = staging.renderer().snapshot();
  const double fps = double(snapshot.output.fpsNum) / double(std::max<int64_t>(snapshot.output.fpsDen, 1));
  Writer writer(format, staging.size(), fps > 0 ? fps : 10, path);
  const QSize size = staging.size();
  std::vector<uint8_t> opaque(size_t(size.width()) * size_t(size.height()) * 4);
  int64_t t = 0;
  for (size_t i = 0; i < staging.frames().size(); ++i) {
    const uint8_t* staged = staging.stage(i, stop);
    std::copy(staged, staged + opaque.size(), opaque.begin());
    for (int y = 0; y < size.height(); ++y)
      flattenRow(opaque.data() + size_t(y) * size_t(size.width()) * 4, size.width(),
                 snapshot.canvas.background);
    const int delay = staging.frames()[i].delay_cs;
    writer.append(opaque.data(), t, delay);
    t += delay;
    staging.handedOver(i, progress);
  }
  writer.finish();
  return staging.receipt(path, uint64_t(std::max<qint64>(QFileInfo(path).size(), 0)), 1);
}

}  // namespace zoetra::MovieExporter
