// Helpers of the encoder's run tests: settings, temp folders, reading written files back,
// walking their blocks and decoding them with ffmpeg.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zoetra_engine.h"

namespace zt::test {

inline ZtEncodeSettings settings(uint32_t width, uint32_t height, uint32_t colors = 256) {
  ZtEncodeSettings s{};
  s.width = width;
  s.height = height;
  s.colors = colors;
  s.loop_count = -1;
  s.dither_strength = 100;
  return s;
}

// An encoder handle freed at scope end.
struct Encoder {
  ZtEncoder* handle = nullptr;
  explicit Encoder(const ZtEncodeSettings& s) { EXPECT_EQ(zt_encoder_new(&s, &handle), 0); }
  ~Encoder() { zt_encoder_free(handle); }
  Encoder(const Encoder&) = delete;
  operator ZtEncoder*() const { return handle; }
  // Pushes a packed BGRA frame of the handle's size.
  void push(const std::vector<uint8_t>& bgra, uint32_t width, uint16_t delay = 10) {
    ASSERT_EQ(zt_encoder_push(handle, bgra.data(), width * 4, delay), 0);
  }
};

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/zt-encode-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A packed BGRA pixel row builder: rgba(r, g, b, a) appended in blue, green, red, alpha order.
inline void putPixel(std::vector<uint8_t>& out, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  out.insert(out.end(), {b, g, r, a});
}

// The frames of a GIF as its blocks say: graphic control and image descriptor fields.
struct GifImage {
  uint8_t disposal = 0;
  bool has_transparent = false;
  uint8_t transparent = 0;
  uint16_t delay = 0;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  bool local_table = false;
  size_t local_size = 0;
};

struct GifLayout {
  bool ok = false;
  uint16_t width = 0, height = 0;
  uint8_t packed = 0;
  uint8_t background = 0;
  size_t global_size = 0;
  bool has_loop = false;
  uint16_t loop = 0;
  std::vector<GifImage> images;
  size_t header_bytes = 0;  // up to the first frame's first block
};

// Walks a GIF89a file block by block; ok only when it ends exactly at the trailer.
inline GifLayout walkGif(const std::vector<uint8_t>& f) {
  GifLayout g;
  auto u16 = [&](size_t p) { return static_cast<uint16_t>(f[p] | f[p + 1] << 8); };
  if (f.size() < 13 || std::memcmp(f.data(), "GIF89a", 6) != 0) return g;
  g.width = u16(6);
  g.height = u16(8);
  g.packed = f[10];
  g.background = f[11];
  size_t p = 13;
  if (g.packed & 0x80) {
    g.global_size = size_t{2} << (g.packed & 7);
    p += 3 * g.global_size;
  }
  GifImage next;
  bool header_done = false;
  auto skipSubBlocks = [&](size_t q) {
    while (q < f.size() && f[q] != 0) q += 1 + f[q];
    return q + 1;
  };
  while (p < f.size()) {
    if (f[p] == 0x3B) {
      g.ok = p + 1 == f.size();
      return g;
    }
    if (f[p] == 0x21 && p + 1 < f.size() && f[p + 1] == 0xFF) {
      if (p + 19 <= f.size() && std::memcmp(&f[p + 3], "NETSCAPE2.0", 11) == 0) {
        g.has_loop = true;
        g.loop = u16(p + 16);
      }
      p = skipSubBlocks(p + 2);
      continue;
    }
    if (!header_done) {
      g.header_bytes = p;
      header_done = true;
    }
    if (f[p] == 0x21 && p + 7 < f.size() && f[p + 1] == 0xF9) {
      next.disposal = (f[p + 3] >> 2) & 7;
      next.has_transparent = f[p + 3] & 1;
      next.delay = u16(p + 4);
      next.transparent = f[p + 6];
      p += 8;
      continue;
    }
    if (f[p] == 0x2C && p + 10 <= f.size()) {
      next.x = u16(p + 1);
      next.y = u16(p + 3);
      next.width = u16(p + 5);
      next.height = u16(p + 7);
      next.local_table = f[p + 9] & 0x80;
      p += 10;
      if (next.local_table) {
        next.local_size = size_t{2} << (f[p - 1] & 7);
        p += 3 * next.local_size;
      }
      p = skipSubBlocks(p + 1);  // after the minimum code size
      g.images.push_back(next);
      next = GifImage{};
      continue;
    }
    return g;
  }
  return g;
}

// Every frame ffmpeg decodes from the file, as packed RGBA (width x height x 4 bytes each).
inline std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, uint32_t width,
                                                      uint32_t height) {
  std::string cmd =
      "ffmpeg -v error -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba - 2>/dev/null";
  std::vector<std::vector<uint8_t>> frames;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return frames;
  const size_t size = size_t{width} * height * 4;
  std::vector<uint8_t> frame(size);
  while (std::fread(frame.data(), 1, size, pipe) == size) frames.push_back(frame);
  pclose(pipe);
  return frames;
}

}  // namespace zt::test
