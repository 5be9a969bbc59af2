// ImageSequenceExporter: staged frames unpremultiplied and written by FFmpeg's APNG encoder and
// muxer, libwebp's encoder and mux, or libpng.
#include "Export/ImageSequenceExporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "Base/WriteAtomically.h"
#include "Engine/EngineError.h"
#include "Export/EncodedFile.h"
#include "Export/ExportFrameStaging.h"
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

// Lossless full-canvas frames kept apart, so every frame keeps its own pixels and delay; the
// animation encoder would merge identical frames and change durations.
class WebPWriter {
 public:
  WebPWriter(QSize size, int64_t loopCount) : size_(size), mux_(WebPMuxNew()) {
    if (!mux_) throw couldNotFinish(ExportFormat::webp);
    WebPMuxAnimParams params;
    params.bgcolor = 0;
    params.loop_count = int(std::clamp<int64_t>(loopCount, 0, 65535));
    if (WebPMuxSetCanvasSize(mux_.get(), size.width(), size.height()) != WEBP_MUX_OK ||
        WebPMuxSetAnimationParams(mux_.get(), &params) != WEBP_MUX_OK)
      throw couldNotFinish(ExportFormat::webp);
  }

  void append(const uint8_t* rgba, int delay) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
      throw invalid(QStringLiteral("A frame couldn't be encoded."));
    config.lossless = 1;
    picture.use_argb = 1;
    picture.width = size_.width();
    picture.height = size_.height();
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    const bool encoded =
        WebPPictureImportRGBA(&picture, rgba, size_.width() * 4) && WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter*)> owned(&memory, WebPMemoryWriterClear);
    if (!encoded) throw invalid(QStringLiteral("A frame couldn't be encoded."));
    WebPMuxFrameInfo frame{};
    frame.bitstream.bytes = memory.mem;
    frame.bitstream.size = memory.size;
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
    QFile out;
    if (!out.open(file.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
        out.write(reinterpret_cast<const char*>(data.bytes), qint64(data.size)) != qint64(data.size) ||
        !out.flush())
      throw couldNotFinish(ExportFormat::webp);
    out.close();
    if (out.error() != QFileDevice::NoError) throw couldNotFinish(ExportFormat::webp);
    file.commit();
  }

 private:
  QSize size_;
  std::unique_ptr<WebPMux, MuxFree> mux_;
};

ExportReceipt writeSequence(ExportFrameStaging& staging, const QString& folder, int64_t loopCount,
                            const std::function<void(const ExportPhase&)>& progress, std::stop_token stop) {
  const std::filesystem::path where(QFile::encodeName(folder).toStdString());
  std::error_code error;
  std::filesystem::create_directories(where, error);
  if (error) throw std::system_error(error, "making the frame folder");
  if (!std::filesystem::is_directory(where, error))
    throw std::system_error(std::make_error_code(std::errc::not_a_directory), "making the frame folder");
  const QSize size = staging.size();
  const size_t n = staging.frames().size();
  std::vector<uint8_t> rgba(size_t(size.width()) * size_t(size.height()) * 4);
  const QDir dir(folder);
  uint64_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    unpremultiply(staging.stage(i, stop), rgba.data(), rgba.size() / 4);
    const QString file = dir.filePath(frameFileName(int64_t(i + 1), int64_t(n)));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size.width());
    image.height = png_uint_32(size.height());
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, QFile::encodeName(file).constData(), 0, rgba.data(),
                                 png_int_32(size.width() * 4), nullptr)) {
      png_image_free(&image);
      throw invalid(QStringLiteral("A frame couldn't be written."));
    }
    bytes += fileSize(file);
    staging.handedOver(i, progress);
  }
  return staging.receipt(folder, bytes, loopCount);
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
    for (size_t i = 0; i < frames.size(); ++i) {
      unpremultiply(staging.stage(i, stop), rgba.data(), rgba.size() / 4);
      writer.append(rgba.data(), frames[i].delay_cs);
      staging.handedOver(i, progress);
    }
    writer.finish(file);
  }
  return staging.receipt(path, fileSize(path), loopCount);
}

}  // namespace zoetra::ImageSequenceExporter
