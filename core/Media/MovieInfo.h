// MovieInfo: what a movie file's container says about it, read once through libavformat.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

struct AVStream;

namespace zoetra {

// An immutable probe result: only headers are read (the container is opened, no frame is decoded).
// Safe to share between threads once made.
struct MovieInfo {
  bool playable = false;             // some stream has a decoder here
  bool hasProtectedContent = false;  // encrypted sample entries or encryption side data
  bool hasVideo = false;             // a video stream that is not an attached picture (cover art)
  int64_t duration = 0;              // flicks; container duration, else the longest video stream
  // Of the first video stream (zero without one):
  int naturalWidth = 0;  // stored pixels, before the display matrix
  int naturalHeight = 0;
  // The display matrix's linear part as QuickTime stores it (a, b, c, d); identity when absent.
  double a = 1, b = 0, c = 0, d = 1;
  float nominalFrameRate = 0;  // frames per second from the stream's average rate
  bool isHDR = false;          // PQ or HLG transfer

  // Opens `path` with libavformat. Throws MediaAssetError(unreadable) for what it cannot open or
  // parse, std::system_error with the system's message for I/O errors (missing file, permissions).
  static MovieInfo probe(const QString& path);
};

// The linear part (a, b, c, d) of a stream's display matrix; identity without one.
std::array<double, 4> displayMatrix(const AVStream* stream);

}  // namespace zoetra
