// Command-line driver of the peer benchmark: a folder of PNG frames in, one GIF out.
// Frames (sorted by name) are pushed the way the application pushes rendered frames. Options left
// out take the application's defaults for an encode (strength 100, global palette, Wu, not
// enhanced, optimize on, lossy 0, temporal 5, white matte), so a run measures what a user gets.
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zoetra_engine.h"

namespace {

// Turns a folder of PNG files into a GIF by way of the engine's C interface. Arguments fill the
// encoder settings, worker threads decode all images into memory, and the main thread then pushes
// them in name order and finishes the output file. The first image fixes the frame size, and any
// later one that differs ends the run. The exit code is 2 for bad usage, 1 for a failure while
// working and 0 on success.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;
};

// Reads through libpng's simplified interface, which converts whatever the file holds to 8-bit
// BGRA. Returns false if the header or the pixels cannot be read.
bool readPng(const std::string& path, Image* out) {
  png_image image;
  // libpng requires the structure to be zeroed, with only the version set, before reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format must be set before PNG_IMAGE_SIZE, which works out the byte count from it and the
  // dimensions.
  image.format = PNG_FORMAT_BGRA;
  out->width = image.width;
  out->height = image.height;
  out->bgra.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, matching the width * 4 passed to the encoder
  // later.
  if (!png_image_finish_read(&image, nullptr, out->bgra.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: zt_png_encode [--colors N] [--dither 0-5] [--strength PCT] [--palette global|per_frame|auto]\n"
      "                     [--quantizer wu|median_cut] [--enhanced] [--optimize|--no-optimize] [--lossy N]\n"
      "                     [--temporal N] [--matte RRGGBB]\n"
      "                     [--delay CS] [--loop N] [--stats] FOLDER OUT.gif\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ZtEncodeSettings s{};
  s.colors = 256;
  s.dither = 3;
  s.dither_strength = 100;
  s.palette_mode = 0;
  s.quantizer = 1;
  s.enhanced = 0;
  s.optimize = 1;
  s.lossy = 0;
  s.temporal = 5;
  s.matte = 0xFFFFFF;
  s.loop_count = 0;
  uint16_t delay = 4;
  bool stats = false;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the following argument and moves past it, or gives null at the end of the list. It
    // runs only once an option's name has matched. With null the branch fails and the option falls
    // through to the test for a leading dash, so a trailing "--colors" prints the usage text.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--colors" && (v = value()))
      s.colors = std::atoi(v);
    else if (a == "--dither" && (v = value()))
      s.dither = std::atoi(v);
    else if (a == "--strength" && (v = value()))
      s.dither_strength = std::atoi(v);
    else if (a == "--palette" && (v = value()))
      s.palette_mode = std::strcmp(v, "per_frame") == 0 ? 1 : std::strcmp(v, "auto") == 0 ? 2 : 0;
    else if (a == "--quantizer" && (v = value()))
      s.quantizer = std::strcmp(v, "median_cut") == 0 ? 0 : 1;
    else if (a == "--enhanced")
      s.enhanced = 1;
    else if (a == "--optimize")
      s.optimize = 1;
    else if (a == "--no-optimize")
      s.optimize = 0;
    else if (a == "--matte" && (v = value()))
      s.matte = static_cast<uint32_t>(std::strtoul(v, nullptr, 16));
    else if (a == "--lossy" && (v = value()))
      s.lossy = std::atoi(v);
    else if (a == "--temporal" && (v = value()))
      s.temporal = std::atoi(v);
    else if (a == "--delay" && (v = value()))
      delay = static_cast<uint16_t>(std::atoi(v));
    else if (a == "--loop" && (v = value()))
      s.loop_count = std::atoi(v);
    else if (a == "--stats")
      stats = true;
    else if (!a.empty() && a[0] == '-')
      return usage();
    else
      rest.push_back(a);
  }
  // Exactly the folder and the output path must be left over.
  if (rest.size() != 2) return usage();

  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(rest[0]))
    if (entry.path().extension() == ".png") files.push_back(entry.path().string());
  // Directory order is unspecified, so sorting sets the frame order. The comparison is by
  // character: "10.png" comes before "2.png", so numbered names need leading zeros.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no PNG frames in %s\n", rest[0].c_str());
    return 1;
  }

  // Frames are decoded on every core (as a renderer would produce them ahead), then pushed in order.
  std::vector<Image> images(files.size());
  // Uses char rather than bool because vector<bool> packs its elements into shared bits, and
  // threads writing neighbouring flags would race.
  std::vector<char> read_ok(files.size(), 0);
  std::atomic<size_t> next{0};
  std::vector<std::thread> readers;
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of one thread.
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    readers.emplace_back([&] {
      // The atomic counter hands each index to one thread, which writes only that slot. Both
      // vectors already have their full size, so nothing moves while the threads run.
      for (size_t i; (i = next++) < files.size();) read_ok[i] = readPng(files[i], &images[i]);
    });
  }
  // All results must be in before the main thread reads them.
  for (std::thread& t : readers) t.join();

  ZtEncoder* encoder = nullptr;
  for (size_t i = 0; i < files.size(); ++i) {
    const Image& image = images[i];
    // Read failures are reported here and not in the threads, so the file named is the first bad
    // one in frame order.
    if (!read_ok[i]) {
      std::fprintf(stderr, "cannot read %s\n", files[i].c_str());
      return 1;
    }
    // The encoder needs the dimensions up front, and they are known only once the first image is
    // at hand.
    if (encoder == nullptr) {
      s.width = image.width;
      s.height = image.height;
      if (int32_t code = zt_encoder_new(&s, &encoder); code != 0) {
        std::fprintf(stderr, "settings refused (%d)\n", code);
        return 1;
      }
    }
    if (image.width != s.width || image.height != s.height) {
      std::fprintf(stderr, "%s: size differs from the first frame\n", files[i].c_str());
      return 1;
    }
    if (int32_t code = zt_encoder_push(encoder, image.bgra.data(), image.width * 4, delay); code != 0) {
      std::fprintf(stderr, "push failed (%d)\n", code);
      return 1;
    }
  }
  int32_t code = zt_encoder_finish(encoder, rest[1].c_str(), nullptr, nullptr);
  if (code != 0) {
    std::fprintf(stderr, "encoding failed (%d)\n", code);
    return 1;
  }
  if (stats) {
    // Read after finishing, so that the totals cover the whole encode, and before the encoder is
    // freed.
    ZtEncodeStats st;
    zt_encoder_stats(encoder, &st);
    std::fprintf(
        stderr,
        "frames %u written %u palette %u bytes %llu analyze %.1f ms palette %.1f ms compress %.1f ms "
        "frames-minus-compress %.1f ms\n",
        st.frames, st.written_frames, st.palette_size, static_cast<unsigned long long>(st.bytes),
        st.analyze_ns / 1e6, st.palette_ns / 1e6, st.compress_ns / 1e6, st.write_ns / 1e6);
  }
  zt_encoder_free(encoder);
  return 0;
}
