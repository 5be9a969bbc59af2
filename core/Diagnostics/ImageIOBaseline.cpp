// ImageIOBaseline: palettegen, then paletteuse, the "gif" encoder and muxer, over a streamed dump.
#include "Diagnostics/ImageIOBaseline.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>

#include "Base/WriteAtomically.h"
#include "Media/DescriptorOutput.h"
#include "Media/FFmpegError.h"
#include "Media/FFmpegPointers.h"

namespace zoetra::ImageIOBaseline {

namespace {

struct GraphFree {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(std::errc code, const char* what) {
  throw std::system_error(std::make_error_code(code), what);
}

// The dump read frame by frame, each made straight-alpha BGRA for the filters.
class DumpReader {
 public:
  DumpReader(const QString& path, int width, int height) : width_(width), height_(height) {
    file_.reset(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file_) throw std::system_error(errno, std::generic_category(), "cannot open the frame dump");
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(QFile::encodeName(path).toStdString(), error);
    if (error) throw std::system_error(error, "cannot read the frame dump");
    frames_ = int64_t(size / (uintmax_t(width) * uintmax_t(height) * 4));
  }

  int64_t frames() const { return frames_; }

  // Frame `index` into a new frame with `pts`.
  FramePtr read(int64_t index, int64_t pts) {
    FramePtr frame(av_frame_alloc());
    if (!frame) fail(std::errc::not_enough_memory, "no frame");
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = width_;
    frame->height = height_;
    throwIfFFmpegFailed(av_frame_get_buffer(frame.get(), 0), "allocating a frame");
    const size_t rowBytes = size_t(width_) * 4;
    if (std::fseek(file_.get(), long(index * int64_t(rowBytes) * height_), SEEK_SET) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot read the frame dump");
    for (int y = 0; y < height_; ++y) {
      uint8_t* row = frame->data[0] + y * frame->linesize[0];
      if (std::fread(row, 1, rowBytes, file_.get()) != rowBytes)
        fail(std::errc::io_error, "the frame dump ended early");
      for (int x = 0; x < width_; ++x) {
        uint8_t* p = row + 4 * x;
        const int a = p[3];
        for (int c = 0; c < 3; ++c) p[c] = a == 0 ? 0 : uint8_t(std::min(255, (p[c] * 255 + a / 2) / a));
      }
    }
    frame->pts = pts;
    return frame;
  }

 private:
  FilePtr file_;
  int width_;
  int height_;
  int64_t frames_ = 0;
};

AVFilterContext* makeFilter(AVFilterGraph* graph, const char* filter, const char* name,
                            const std::string& args) {
  AVFilterContext* context = nullptr;
  throwIfFFmpegFailed(avfilter_graph_create_filter(&context, avfilter_get_by_name(filter), name,
                                                   args.empty() ? nullptr : args.c_str(), nullptr, graph),
                      "making a filter");
  return context;
}

std::string bufferArgs(int width, int height, const char* format) {
  return "video_size=" + std::to_string(width) + "x" + std::to_string(height) + ":pix_fmt=" + format +
         ":time_base=1/100:pixel_aspect=1/1";
}

// Runs every frame of the dump through palettegen and answers its palette frame.
FramePtr palette(DumpReader& dump, int width, int height, int delay) {
  GraphPtr graph(avfilter_graph_alloc());
  AVFilterContext* source = makeFilter(graph.get(), "buffer", "in", bufferArgs(width, height, "bgra"));
  AVFilterContext* generate = makeFilter(graph.get(), "palettegen", "palettegen", "");
  AVFilterContext* sink = makeFilter(graph.get(), "buffersink", "out", "");
  throwIfFFmpegFailed(avfilter_link(source, 0, generate, 0), "linking filters");
  throwIfFFmpegFailed(avfilter_link(generate, 0, sink, 0), "linking filters");
  throwIfFFmpegFailed(avfilter_graph_config(graph.get(), nullptr), "configuring filters");
  for (int64_t k = 0; k < dump.frames(); ++k) {
    FramePtr frame = dump.read(k, k * delay);
    throwIfFFmpegFailed(av_buffersrc_add_frame(source, frame.get()), "feeding palettegen");
  }
  throwIfFFmpegFailed(av_buffersrc_add_frame(source, nullptr), "ending palettegen");
  FramePtr result(av_frame_alloc());
  throwIfFFmpegFailed(av_buffersink_get_frame(sink, result.get()), "taking the palette");
  return result;
}

}  // namespace

void encode(const QString& frames, int width, int height, double fps, const QString& path) {
  if (width <= 0 || height <= 0 || !(fps > 0) || !std::isfinite(fps))
    fail(std::errc::invalid_argument, "bad frame size or rate");
  if (uint64_t(width) * uint64_t(height) * 4 > uint64_t(std::numeric_limits<int32_t>::max()) ||
      av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
    fail(std::errc::invalid_argument, "frame size too large");
  DumpReader dump(frames, width, height);
  if (dump.frames() == 0) fail(std::errc::io_error, "the frame dump holds no whole frame");
  const int delay = std::max(1, int(std::lround(100.0 / fps)));

  FramePtr colours = palette(dump, width, height, delay);

  GraphPtr graph(avfilter_graph_alloc());
  AVFilterContext* source = makeFilter(graph.get(), "buffer", "in", bufferArgs(width, height, "bgra"));
  const auto paletteFormat = av_get_pix_fmt_name(AVPixelFormat(colours->format));
  AVFilterContext* paletteSource = makeFilter(graph.get(), "buffer", "palette",
                                              bufferArgs(colours->width, colours->height, paletteFormat));
  AVFilterContext* use = makeFilter(graph.get(), "paletteuse", "paletteuse", "");
  AVFilterContext* sink = makeFilter(graph.get(), "buffersink", "out", "");
  throwIfFFmpegFailed(avfilter_link(source, 0, use, 0), "linking filters");
  throwIfFFmpegFailed(avfilter_link(paletteSource, 0, use, 1), "linking filters");
  throwIfFFmpegFailed(avfilter_link(use, 0, sink, 0), "linking filters");
  throwIfFFmpegFailed(avfilter_graph_config(graph.get(), nullptr), "configuring filters");
  colours->pts = 0;
  throwIfFFmpegFailed(av_buffersrc_add_frame(paletteSource, colours.get()), "feeding the palette");
  throwIfFFmpegFailed(av_buffersrc_add_frame(paletteSource, nullptr), "ending the palette");

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
  if (!codec) fail(std::errc::function_not_supported, "no GIF encoder");
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = AV_PIX_FMT_PAL8;
  encoder->time_base = AVRational{1, 100};
  throwIfFFmpegFailed(avcodec_open2(encoder.get(), codec, nullptr), "opening the GIF encoder");

  // Written beside the target and renamed over it once complete, so a failure leaves the target
  // as it was.
  PartialFile temporary(path);
  const QByteArray temporaryName = QFile::encodeName(temporary.path());
  AVFormatContext* rawOutput = nullptr;
  throwIfFFmpegFailed(avformat_alloc_output_context2(&rawOutput, nullptr, "gif", temporaryName.constData()),
                      "making the GIF muxer");
  OutputFormatPtr output(rawOutput);
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  if (!stream) fail(std::errc::not_enough_memory, "no stream");
  throwIfFFmpegFailed(avcodec_parameters_from_context(stream->codecpar, encoder.get()),
                      "describing the stream");
  stream->time_base = AVRational{1, 100};
  attachDescriptorOutput(*output, temporary.descriptor());
  AVDictionary* options = nullptr;
  av_dict_set(&options, "loop", "0", 0);
  const int header = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  throwIfFFmpegFailed(header, "writing the GIF header");

  PacketPtr packet(av_packet_alloc());
  auto drain = [&] {
    for (;;) {
      const int result = avcodec_receive_packet(encoder.get(), packet.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      throwIfFFmpegFailed(result, "encoding a GIF frame");
      packet->duration = delay;
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(output.get(), packet.get()) < 0)
        fail(std::errc::io_error, "cannot write the GIF");
    }
  };
  FramePtr filtered(av_frame_alloc());
  auto pull = [&] {
    for (;;) {
      const int result = av_buffersink_get_frame(sink, filtered.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      throwIfFFmpegFailed(result, "mapping a frame to the palette");
      throwIfFFmpegFailed(avcodec_send_frame(encoder.get(), filtered.get()), "encoding a GIF frame");
      av_frame_unref(filtered.get());
      drain();
    }
  };
  for (int64_t k = 0; k < dump.frames(); ++k) {
    FramePtr frame = dump.read(k, k * delay);
    throwIfFFmpegFailed(av_buffersrc_add_frame(source, frame.get()), "feeding paletteuse");
    pull();
  }
  throwIfFFmpegFailed(av_buffersrc_add_frame(source, nullptr), "ending paletteuse");
  pull();
  throwIfFFmpegFailed(avcodec_send_frame(encoder.get(), nullptr), "ending the GIF encoder");
  drain();
  if (av_write_trailer(output.get()) < 0 || closeDescriptorOutput(*output) < 0)
    fail(std::errc::io_error, "cannot write the GIF");
  try {
    temporary.commit();
  } catch (const std::system_error&) {
    fail(std::errc::io_error, "cannot write the GIF");
  }
}

}  // namespace zoetra::ImageIOBaseline
