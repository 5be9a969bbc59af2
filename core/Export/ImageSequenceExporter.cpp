// ImageSequenceExporter: staged frames unpremultiplied and written by FFmpeg's APNG encoder and
// muxer, libwebp's encoder and mux, or libpng.
#include "Export/ImageSequenceExporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <png.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "Base/ProcessPool.h"
#include "Base/WriteAtomically.h"
#include "Engine/EngineError.h"
#include "Export/EncodedFile.h"
#include "Export/ExportFailure.h"
#include "Export/ExportFrameStaging.h"
#include "Export/PartialFolder.h"
#include "Media/FFmpegPointers.h"

namespace zoetra::ImageSequenceExporter {

namespace {

EngineError invalid(const QString& message) {
  return EngineError(EngineError::Kind::invalid, QString(), message);
}

EngineError couldNotFinish(ExportFormat format) {
  return invalid(QStringLiteral("The %1 couldn't be finished.").arg(title(format)));
}

uint64_t fileSize(const QString& path) { return uint64_t(std::max<qint64>(QFileInfo(path).size(), 0)); }

// FFmpeg's APNG encoder in its muxer, on a centisecond timeline.
class APNGWriter {
 public:
  APNGWriter(QSize size, int64_t loopCount, int lastDelayCs, PartialFile& file)
      : file_(file), encoded_("apng", apngCodec(), file, [&](AVCodecContext& encoder) {
          encoder.width = size.width();
          encoder.height = size.height();
          encoder.pix_fmt = AV_PIX_FMT_RGBA;
        }) {
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "plays", std::clamp<int64_t>(loopCount, 0, 65535), 0);
    // Without it the muxer gives the last frame the delay of the one before.
    av_dict_set(&options, "final_delay", QByteArray::number(lastDelayCs).append("/100").constData(), 0);
    encoded_.start(options);
  }

  // One straight RGBA frame (rows packed) shown from `pts` centiseconds until the next one.
  void append(const uint8_t* rgba, int64_t pts) {
    const AVCodecContext& encoder = encoded_.encoder();
    FramePtr frame(av_frame_alloc());
    if (!frame) throw invalid(QStringLiteral("A frame couldn't be encoded."));
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = encoder.width;
    frame->height = encoder.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
      throw invalid(QStringLiteral("A frame couldn't be encoded."));
    const size_t row = size_t(encoder.width) * 4;
    for (int y = 0; y < encoder.height; ++y)
      std::copy_n(rgba + size_t(y) * row, row, frame->data[0] + size_t(y) * size_t(frame->linesize[0]));
    frame->pts = pts;
    encoded_.send(*frame);
  }

  void finish() {
    try {
      encoded_.finish();
    } catch (const std::system_error&) {
      // A cause the system named (a full disk) is said as such; only FFmpeg's own refusals read as
      // an unfinished file.
      if (ExportFailure::saysCause(ExportFailure::systemErrorNumber(std::current_exception()).value_or(0)))
        throw;
      throw couldNotFinish(ExportFormat::apng);
    }
    file_.commit();
  }

 private:
  static const AVCodec& apngCodec() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_APNG);
    if (!codec) throw invalid(QStringLiteral("This computer can't write %1.").arg(title(ExportFormat::apng)));
    return *codec;
  }

  PartialFile& file_;
  EncodedFile encoded_;
};

struct MuxFree {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// libwebp's lossless presets trade time for size, from 0 (fastest) to 9. Its default (about level
// 6) took 175 ms for a frame of 480 × 270, some twenty times the GIF export's whole time per frame;
// level 0 takes an eighth of that for a file about a third larger (measured with gif_export_bench).
constexpr int kLosslessLevel = 0;

// One frame as a lossless WebP bitstream; nothing when libwebp refuses it. Reentrant.
std::optional<QByteArray> encodeLossless(const std::vector<uint8_t>& rgba, QSize size) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, kLosslessLevel) ||
      !WebPPictureInit(&picture))
    return std::nullopt;
  picture.use_argb = 1;
  picture.width = size.width();
  picture.height = size.height();
  WebPMemoryWriter memory;
  WebPMemoryWriterInit(&memory);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &memory;
  const bool encoded =
      WebPPictureImportRGBA(&picture, rgba.data(), size.width() * 4) && WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter*)> owned(&memory, WebPMemoryWriterClear);
  if (!encoded) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(memory.mem), qsizetype(memory.size));
}

// Frames encode apart from one another, so several encode at once while the next ones render.
QThreadPool* webpPool() {
  static QThreadPool* const pool = makeProcessPool(std::clamp(QThread::idealThreadCount() - 1, 1, 4),
                                                   QThread::NormalPriority, QueuedAtExit::drop);
  return pool;
}

// Lossless full-canvas frames kept apart, so every frame keeps its own pixels and delay; the
// animation encoder would merge identical frames and change durations.
class WebPWriter {
 public:
  WebPWriter(QSize size, int64_t loopCount) : mux_(WebPMuxNew()) {
    if (!mux_) throw couldNotFinish(ExportFormat::webp);
    WebPMuxAnimParams params;
    params.bgcolor = 0;
    params.loop_count = int(std::clamp<int64_t>(loopCount, 0, 65535));
    if (WebPMuxSetCanvasSize(mux_.get(), size.width(), size.height()) != WEBP_MUX_OK ||
        WebPMuxSetAnimationParams(mux_.get(), &params) != WEBP_MUX_OK)
      throw couldNotFinish(ExportFormat::webp);
  }

  // The next frame's bitstream from encodeLossless (nothing: it could not be encoded).
  void append(const std::optional<QByteArray>& bitstream, int delay) {
    if (!bitstream) throw invalid(QStringLiteral("A frame couldn't be encoded."));
    WebPMuxFrameInfo frame{};
    frame.bitstream.bytes = reinterpret_cast<const uint8_t*>(bitstream->constData());
    frame.bitstream.size = size_t(bitstream->size());
    frame.x_offset = 0;
    frame.y_offset = 0;
    frame.duration = delay * 10;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    // Copied into the mux, so the encoded bytes can go at once.
    if (WebPMuxPushFrame(mux_.get(), &frame, 1) != WEBP_MUX_OK)
      throw invalid(QStringLiteral("A frame couldn't be encoded."));
  }

  void finish(PartialFile& file) {
    WebPData data;
    WebPDataInit(&data);
    if (WebPMuxAssemble(mux_.get(), &data) != WEBP_MUX_OK) throw couldNotFinish(ExportFormat::webp);
    std::unique_ptr<WebPData, void (*)(WebPData*)> owned(&data, WebPDataClear);
    // Written straight to the descriptor, so that the system's reason for a failed write (a full
    // disk) reaches the person.
    const uint8_t* at = data.bytes;
    size_t left = data.size;
    while (left > 0) {
      const ssize_t written = ::write(file.descriptor(), at, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        const int cause = written == 0 ? ENOSPC : errno;
        if (ExportFailure::saysCause(cause))
          throw std::system_error(cause, std::generic_category(), "writing the WebP");
        throw couldNotFinish(ExportFormat::webp);
      }
      at += written;
      left -= size_t(written);
    }
    file.commit();
  }

 private:
  std::unique_ptr<WebPMux, MuxFree> mux_;
};

// A PNG of one straight RGBA frame, in memory; nothing when libpng refuses it.
std::optional<QByteArray> encodePNG(const std::vector<uint8_t>& rgba, QSize size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(size.width());
  image.height = png_uint_32(size.height());
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t length = 0;
  const auto row = png_int_32(size.width() * 4);
  if (!png_image_write_get_memory_size(image, length, 0, rgba.data(), row, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  QByteArray bytes(qsizetype(length), Qt::Uninitialized);
  if (!png_image_write_to_memory(&image, bytes.data(), &length, 0, rgba.data(), row, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  bytes.truncate(qsizetype(length));
  return bytes;
}

// The frames go into a folder of their own beside the destination, moved into place once all are
// written: an earlier export's frames never mix with these, and a failure or a stop leaves nothing.
ExportReceipt writeSequence(ExportFrameStaging& staging, const QString& folder, int64_t loopCount,
                            const std::function<void(const ExportPhase&)>& progress, std::stop_token stop) {
  PartialFolder frames(folder);
  const QSize size = staging.size();
  const size_t n = staging.frames().size();
  std::vector<uint8_t> rgba(size_t(size.width()) * size_t(size.height()) * 4);
  uint64_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    unpremultiply(staging.stage(i, stop), rgba.data(), rgba.size() / 4);
    const std::optional<QByteArray> png = encodePNG(rgba, size);
    if (!png) throw invalid(QStringLiteral("A frame couldn't be written."));
    try {
      frames.write(frameFileName(int64_t(i + 1), int64_t(n)), *png);
    } catch (const std::system_error& error) {
      // A cause the system names (a full disk, a refused folder) is said as the person can act on it.
      const int cause = error.code().value();
      if (error.code().category() == std::generic_category() && ExportFailure::saysCause(cause))
        throw std::system_error(cause, std::generic_category(), "writing a frame");
      throw invalid(QStringLiteral("A frame couldn't be written."));
    }
    bytes += uint64_t(png->size());
    staging.handedOver(i, progress);
  }
  return staging.receipt(frames.commit(), bytes, loopCount);
}

}  // namespace

void unpremultiply(const uint8_t* bgra, uint8_t* rgba, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = bgra + 4 * i;
    uint8_t* q = rgba + 4 * i;
    const unsigned a = p[3];
    if (a == 0) {
      q[0] = q[1] = q[2] = q[3] = 0;
      continue;
    }
    // Colour above alpha cannot come from a real premultiplied pixel; clamping keeps it white.
    const auto straight = [a](unsigned c) { return uint8_t(std::min(255u, (c * 255 + a / 2) / a)); };
    q[0] = straight(p[2]);
    q[1] = straight(p[1]);
    q[2] = straight(p[0]);
    q[3] = uint8_t(a);
  }
}

QString frameFileName(int64_t number, int64_t count) {
  const int width = std::max<int>(4, int(QString::number(std::max<int64_t>(count, 0)).size()));
  return QStringLiteral("frame-%1.png").arg(number, width, 10, QLatin1Char('0'));
}

ExportReceipt exportProject(const ExportParameters& parameters,
                            const ExportFormats::WebPProbe& canWriteWebP) {
  const auto& format = parameters.format;
  const auto& projectJSON = parameters.projectJSON;
  const auto& sources = parameters.sources;
  const auto& scale = parameters.scale;
  const auto& path = parameters.path;
  const auto& progress = parameters.progress;
  const auto& stop = parameters.stop;
  ExportFrameStaging staging(projectJSON, sources, scale);
  const int64_t loopCount = staging.renderer().snapshot().output.loopCount;
  if (format == ExportFormat::pngSequence) return writeSequence(staging, path, loopCount, progress, stop);
  if (format != ExportFormat::apng && format != ExportFormat::webp)
    throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));
  if (format == ExportFormat::webp && !(canWriteWebP && canWriteWebP()))
    throw invalid(QStringLiteral("This computer can't write %1.").arg(title(format)));

  const std::vector<ZtOutputFrame>& frames = staging.frames();
  const QSize size = staging.size();
  std::vector<uint8_t> rgba(size_t(size.width()) * size_t(size.height()) * 4);
  PartialFile file(path);
  if (format == ExportFormat::apng) {
    APNGWriter writer(size, loopCount, frames.back().delay_cs, file);
    int64_t pts = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      unpremultiply(staging.stage(i, stop), rgba.data(), rgba.size() / 4);
      writer.append(rgba.data(), pts);
      pts += frames[i].delay_cs;
      staging.handedOver(i, progress);
    }
    writer.finish();
  } else {
    WebPWriter writer(size, loopCount);
    // Each task owns its pixels, so one still running when a failure or a stop unwinds this loop
    // touches nothing of it; its result is dropped.
    const size_t inFlight = size_t(webpPool()->maxThreadCount()) + 1;
    std::deque<QFuture<std::optional<QByteArray>>> encoding;
    size_t added = 0;
    const auto addOldest = [&] {
      writer.append(encoding.front().result(), frames[added].delay_cs);
      encoding.pop_front();
      staging.handedOver(added++, progress);
    };
    for (size_t i = 0; i < frames.size(); ++i) {
      std::vector<uint8_t> pixels(rgba.size());
      unpremultiply(staging.stage(i, stop), pixels.data(), pixels.size() / 4);
      encoding.push_back(QtConcurrent::run(
          webpPool(), [pixels = std::move(pixels), size] { return encodeLossless(pixels, size); }));
      if (encoding.size() >= inFlight) addOldest();
    }
    while (!encoding.empty()) addOldest();
    writer.finish(file);
  }
  return staging.receipt(path, fileSize(path), loopCount);
}

}  // namespace zoetra::ImageSequenceExporter
