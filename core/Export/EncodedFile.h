// EncodedFile: one FFmpeg encoder feeding one muxer that writes an export's partial file.
#pragma once

#include <functional>

#include "Media/FFmpegPointers.h"

namespace zoetra {

class PartialFile;

// Packets and stream on one time base, centiseconds unless asked otherwise. Used by one thread; the muxer is
// closed when this goes, before the partial file is removed or moved.
class EncodedFile {
 public:
  // `setup` fills the encoder's settings (size, pixel format, ...) before it is opened. Throws
  // std::system_error in the "ffmpeg" category, or for memory.
  EncodedFile(const char* muxer, const AVCodec& codec, const PartialFile& file,
              const std::function<void(AVCodecContext&)>& setup, AVRational timeBase = {1, 100});

  const AVCodecContext& encoder() const { return *encoder_; }
  AVStream& stream() { return *stream_; }

  // Creates the file and writes the header with the muxer's `options`, which are freed.
  void start(AVDictionary* options);
  // Encodes `frame` and writes every packet the encoder has ready; `stamp` may fill a packet's
  // fields (its pts is in the time base) before it is written.
  void send(const AVFrame& frame, const std::function<void(AVPacket&)>& stamp = {});
  // Drains the encoder, writes the trailer and closes the file.
  void finish(const std::function<void(AVPacket&)>& stamp = {});

 private:
  void drain(const std::function<void(AVPacket&)>& stamp);

  const PartialFile& file_;
  OutputFormatPtr output_;
  CodecContextPtr encoder_;
  AVStream* stream_ = nullptr;
  PacketPtr packet_;
};

}  // namespace zoetra
