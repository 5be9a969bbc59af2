// EncodedFile: an encoder and a muxer on one time base, every FFmpeg result checked.
#include "Export/EncodedFile.h"

#include <QFile>
#include <system_error>

#include "Base/WriteAtomically.h"
#include "Media/DescriptorOutput.h"
#include "Media/FFmpegError.h"

namespace zoetra {

namespace {
[[noreturn]] void outOfMemory() {
  throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
}
}  // namespace

EncodedFile::EncodedFile(const char* muxer, const AVCodec& codec, const PartialFile& file,
                         const std::function<void(AVCodecContext&)>& setup, AVRational timeBase)
    : file_(file) {
  AVFormatContext* raw = nullptr;
  throwIfFFmpegFailed(
      avformat_alloc_output_context2(&raw, nullptr, muxer, QFile::encodeName(file.path()).constData()),
      "making the muxer");
  output_.reset(raw);
  encoder_.reset(avcodec_alloc_context3(&codec));
  if (!encoder_) outOfMemory();
  encoder_->time_base = timeBase;
  setup(*encoder_);
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  throwIfFFmpegFailed(avcodec_open2(encoder_.get(), &codec, nullptr), "opening the encoder");
  stream_ = avformat_new_stream(output_.get(), nullptr);
  if (!stream_) outOfMemory();
  throwIfFFmpegFailed(avcodec_parameters_from_context(stream_->codecpar, encoder_.get()),
                      "describing the stream");
  stream_->time_base = timeBase;
  packet_.reset(av_packet_alloc());
  if (!packet_) outOfMemory();
}

void EncodedFile::start(AVDictionary* options) {
  try {
    attachDescriptorOutput(*output_, file_.descriptor());
  } catch (...) {
    av_dict_free(&options);
    throw;
  }
  const int header = avformat_write_header(output_.get(), &options);
  av_dict_free(&options);
  throwIfFFmpegFailed(header, "starting the file");
}

void EncodedFile::send(const AVFrame& frame, const std::function<void(AVPacket&)>& stamp) {
  throwIfFFmpegFailed(avcodec_send_frame(encoder_.get(), &frame), "encoding a frame");
  drain(stamp);
}

void EncodedFile::finish(const std::function<void(AVPacket&)>& stamp) {
  throwIfFFmpegFailed(avcodec_send_frame(encoder_.get(), nullptr), "ending the stream");
  drain(stamp);
  throwIfFFmpegFailed(av_write_trailer(output_.get()), "finishing the file");
  throwIfFFmpegFailed(closeDescriptorOutput(*output_), "closing the file");
}

void EncodedFile::drain(const std::function<void(AVPacket&)>& stamp) {
  for (;;) {
    const int result = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    throwIfFFmpegFailed(result, "encoding a frame");
    if (stamp) stamp(*packet_);
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    throwIfFFmpegFailed(av_interleaved_write_frame(output_.get(), packet_.get()), "writing the file");
  }
}

}  // namespace zoetra
