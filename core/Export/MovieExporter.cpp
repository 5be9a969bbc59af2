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

#include "Export/ExportFrameStaging.h"
#include "Media/FFmpegError.h"
#include "Media/FFmpegPointers.h"
#include "Render/TextRasterizer.h"

namespace zoetra::MovieExporter {

namespace {

struct OutputClose {
  void operator()(AVFormatContext* context) const {
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputClose>;

EngineError invalid(const QString& message) {
  return EngineError(EngineError::Kind::invalid, QString(), message);
}

// The encoder, the muxer and the converter of one movie; the temporary file is removed unless
// the movie was moved into place.
class Writer {
 public:
  Writer(ExportFormat format, QSize size, double fps, const QString& temporary) : temporary_(temporary) {
    const QByteArray name = QFile::encodeName(temporary);
    const bool hevc = format == ExportFormat::hevc;
    AVFormatContext* raw = nullptr;
    throwIfFFmpegFailed(avformat_alloc_output_context2(&raw, nullptr, hevc ? "mov" : "mp4", name.constData()),
                        "making the movie muxer");
    output_.reset(raw);
    const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (!codec) throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    encoder_->width = size.width();
    encoder_->height = size.height();
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->time_base = AVRational{1, 100};
    encoder_->framerate = av_d2q(fps, 100000);
    encoder_->bit_rate = std::max<int64_t>(int64_t(size.width()) * size.height() * 8, 1'000'000);
    encoder_->colorspace = AVCOL_SPC_BT709;
    encoder_->color_primaries = AVCOL_PRI_BT709;
    encoder_->color_trc = AVCOL_TRC_BT709;
    encoder_->color_range = AVCOL_RANGE_MPEG;
    // Without reordering each sample's duration in the file is its own delay: with B-frames the
    // container's durations follow decode order and the movie would end early.
    encoder_->max_b_frames = 0;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (hevc) av_opt_set(encoder_->priv_data, "x265-params", "log-level=error:bframes=0", 0);
    throwIfFFmpegFailed(avcodec_open2(encoder_.get(), codec, nullptr), "opening the movie encoder");
    stream_ = avformat_new_stream(output_.get(), nullptr);
    if (!stream_) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    throwIfFFmpegFailed(avcodec_parameters_from_context(stream_->codecpar, encoder_.get()),
                        "describing the movie");
    // The QuickTime muxer's default tag is "hev1", which many players refuse.
    if (hevc) stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    stream_->time_base = AVRational{1, 100};
    throwIfFFmpegFailed(avio_open(&output_->pb, name.constData(), AVIO_FLAG_WRITE),
                        "creating the movie file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_track_timescale", "100", 0);
    const int header = avformat_write_header(output_.get(), &options);
    av_dict_free(&options);
    throwIfFFmpegFailed(header, "starting the movie");
    converter_ =
        sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGRA, size.width(), size.height(),
                       AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!converter_) throw invalid(QStringLiteral("Out of memory for movie frames."));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(converter_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    packet_.reset(av_packet_alloc());
  }

  ~Writer() {
    sws_freeContext(converter_);
    encoder_.reset();
    output_.reset();
    if (!moved_) std::remove(QFile::encodeName(temporary_).constData());
  }

  // One opaque BGRA frame (rows packed) presented at `pts` centiseconds for `delay`.
  void append(const uint8_t* bgra, int64_t pts, int delay) {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw invalid(QStringLiteral("Out of memory for movie frames."));
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = encoder_->width;
    frame->height = encoder_->height;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
      throw invalid(QStringLiteral("Out of memory for movie frames."));
    const uint8_t* source[4] = {bgra, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {encoder_->width * 4, 0, 0, 0};
    sws_scale(converter_, source, sourceStride, 0, encoder_->height, frame->data, frame->linesize);
    frame->pts = pts;
    delays_[pts] = delay;
    throwIfFFmpegFailed(avcodec_send_frame(encoder_.get(), frame.get()), "encoding a movie frame");
    drain();
  }

  void finish(const QString& path) {
    throwIfFFmpegFailed(avcodec_send_frame(encoder_.get(), nullptr), "ending the movie");
    drain();
    throwIfFFmpegFailed(av_write_trailer(output_.get()), "finishing the movie");
    throwIfFFmpegFailed(avio_closep(&output_->pb), "closing the movie");
    // One rename over the destination: the old movie stays until the new one is complete.
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(path).constData()) != 0)
      throw std::system_error(errno, std::generic_category(), "moving the movie into place");
    moved_ = true;
  }

 private:
  // The encoder holds and reorders frames, so each packet's duration is looked up by its pts.
  void drain() {
    for (;;) {
      const int result = avcodec_receive_packet(encoder_.get(), packet_.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      throwIfFFmpegFailed(result, "encoding a movie frame");
      const auto delay = delays_.find(packet_->pts);
      packet_->duration = delay != delays_.end() ? delay->second : 0;
      av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      throwIfFFmpegFailed(av_interleaved_write_frame(output_.get(), packet_.get()), "writing the movie");
    }
  }

  QString temporary_;
  OutputPtr output_;
  CodecContextPtr encoder_;
  AVStream* stream_ = nullptr;
  SwsContext* converter_ = nullptr;
  PacketPtr packet_;
  std::map<int64_t, int> delays_;
  bool moved_ = false;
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
  const QFileInfo destination(path);
  const QString temporary = destination.dir().filePath(
      QStringLiteral(".%1.partial.%2").arg(destination.fileName(), fileExtension(format)));
  std::remove(QFile::encodeName(temporary).constData());
  Writer writer(format, staging.size(), fps > 0 ? fps : 10, temporary);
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
  writer.finish(path);
  return staging.receipt(path, uint64_t(std::max<qint64>(QFileInfo(path).size(), 0)), 1);
}

}  // namespace zoetra::MovieExporter
