// Reading a movie back for tests: stream facts, frame times and each frame's code bar.
#include "Support/MovieReader.h"

#include <memory>
#include <system_error>
#include <vector>

#include "Media/FFmpegError.h"
#include "Media/FFmpegPointers.h"
#include "Media/FixtureVideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

namespace zoetra::testing {

namespace {

// Opens a movie, copies what the chosen video stream says about itself into a MovieFacts, then
// pushes that stream's packets through one decoder. The drain function empties the decoder after
// each packet and once more after the final flush, handing each frame to the sink. The sink
// converts a frame to BGRA in a buffer it reuses, appends the frame's time and code bar to the
// same MovieFacts, and calls the caller's callback last. It holds the facts and the callback by
// reference, so both must outlive it.
class FrameSink {
 public:
  FrameSink(MovieFacts& facts, const std::function<void(const MovieFrame&)>& onFrame)
      : facts_(facts), onFrame_(onFrame) {}

  void take(const AVFrame* frame) {
    // swscale writes whole vectors, past a row's last pixel and the buffer's end: rows and the
    // buffer are padded and aligned for it.
    const int bytesPerRow = FFALIGN(frame->width * 4, 64);
    // One spare 64 covers moving the start to an aligned address, the other lies behind the last
    // row. A width of 100 needs 400 bytes and gets rows of 448.
    storage_.resize(static_cast<size_t>(bytesPerRow) * frame->height + 2 * 64);
    // An address 16 past a boundary moves on by 48; the outer remainder turns 64 into 0 when the
    // storage is aligned already.
    uint8_t* const pixels = storage_.data() + (64 - reinterpret_cast<uintptr_t>(storage_.data()) % 64) % 64;
    // sws_getCachedContext returns the context it was given or frees it and makes another, so the
    // pointer must give up ownership first; otherwise reset would free a context already freed or
    // still in use.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) throw std::system_error(ffmpegErrorCode(AVERROR(EINVAL)), "cannot convert a frame");
    uint8_t* target[1] = {pixels};
    const int targetStride[1] = {bytesPerRow};
    sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, target, targetStride);
    const MovieFrame view{pixels, frame->width, frame->height, bytesPerRow, frame->best_effort_timestamp};
    facts_.framePts.push_back(view.pts);
    facts_.frameIndices.push_back(
        FixtureVideoWriter::decodeIndex(view.pixels, view.width, view.height, view.bytesPerRow));
    // The default callback is an empty function, and calling one would throw.
    if (onFrame_) onFrame_(view);
  }

 private:
  MovieFacts& facts_;
  const std::function<void(const MovieFrame&)>& onFrame_;
  std::vector<uint8_t> storage_;
  ScalerPtr scaler_;
};

// A packet may yield no frame or several, as decoders hold frames back to reorder them.
void drain(AVCodecContext* decoder, AVFrame* frame, FrameSink& sink) {
  for (;;) {
    const int received = avcodec_receive_frame(decoder, frame);
    // EAGAIN asks for the next packet and EOF ends a flush; neither is a failure.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    throwIfFFmpegFailed(received, "cannot decode a frame");
    sink.take(frame);
    av_frame_unref(frame);
  }
}

}  // namespace

MovieFacts readMovie(const std::filesystem::path& path,
                     const std::function<void(const MovieFrame&)>& onFrame) {
  AVFormatContext* rawInput = nullptr;
  throwIfFFmpegFailed(avformat_open_input(&rawInput, path.c_str(), nullptr, nullptr),
                      "cannot open the movie");
  // Ownership starts after the check because avformat_open_input frees the context itself when it
  // fails.
  InputFormatPtr input(rawInput);
  throwIfFFmpegFailed(avformat_find_stream_info(input.get(), nullptr), "cannot read the movie");
  const AVCodec* codec = nullptr;
  const int streamIndex = throwIfFFmpegFailed(
      av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0), "no video");
  const AVStream* stream = input->streams[streamIndex];
  const AVCodecParameters* parameters = stream->codecpar;

  MovieFacts facts;
  facts.codecName = avcodec_get_name(parameters->codec_id);
  facts.codecTag = parameters->codec_tag;
  facts.width = parameters->width;
  facts.height = parameters->height;
  facts.primaries = parameters->color_primaries;
  facts.transfer = parameters->color_trc;
  facts.matrix = parameters->color_space;
  facts.timeBase = stream->time_base;
  // FFmpeg's angle is counterclockwise, so the sign is turned; adding 0.0 makes a negative zero a
  // plain one.
  if (const auto* matrix = reinterpret_cast<const int32_t*>(
          av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)))
    facts.rotation = -av_display_rotation_get(matrix) + 0.0;

  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  throwIfFFmpegFailed(avcodec_parameters_to_context(decoder.get(), parameters), "cannot set up the decoder");
  throwIfFFmpegFailed(avcodec_open2(decoder.get(), codec, nullptr), "cannot open the decoder");
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  FrameSink sink(facts, onFrame);
  for (;;) {
    const int read = av_read_frame(input.get(), packet.get());
    if (read == AVERROR_EOF) break;
    throwIfFFmpegFailed(read, "cannot read a packet");
    if (packet->stream_index == streamIndex) {
      // The decoder was drained after the previous packet, so it has room for this one.
      throwIfFFmpegFailed(avcodec_send_packet(decoder.get(), packet.get()), "cannot decode a packet");
      drain(decoder.get(), frame.get(), sink);
    }
    // Packets of other streams are released here too, before av_read_frame fills the packet again.
    av_packet_unref(packet.get());
  }
  // A null packet starts the flush; without it the frames still held back would be missing from
  // the facts.
  throwIfFFmpegFailed(avcodec_send_packet(decoder.get(), nullptr), "cannot finish decoding");
  drain(decoder.get(), frame.get(), sink);
  return facts;
}

}  // namespace zoetra::testing
