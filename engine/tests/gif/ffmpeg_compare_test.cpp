// GIF decoding compared with ffmpeg's, frame by frame.
// Hand-made files, and real animated GIFs from Debian packages fetched by fetch_real_gifs.sh
// before this test runs.
//
// ffmpeg composes differently where GIF readers disagree, so only what both define is
// compared. Where we show an opaque pixel, ffmpeg must show the same RGBA. Where we show
// transparent black (never painted, cleared by disposal 2, or transparent on an empty canvas),
// ffmpeg may show transparency or the screen's background colour: it paints the background
// colour into cleared rectangles and behind a first frame without transparency.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decoder_test_util.h"
#include "gif_builder.h"
#include "zoetra_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace zt::gif::testing;

bool haveFfmpeg() {
  static const bool have = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
  return have;
}

// Every frame ffmpeg decodes, as one run of RGBA bytes; nullopt when ffmpeg fails.
std::optional<std::vector<uint8_t>> ffmpegFrames(const fs::path& path) {
  const std::string command = "ffmpeg -v error -nostdin -i '" + path.string() +
                              "' -f rawvideo -pix_fmt rgba -fps_mode passthrough - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  if (pclose(pipe) != 0) return std::nullopt;
  return bytes;
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The background colour as ffmpeg paints it, from the global table.
std::optional<Pixel> background(const std::vector<uint8_t>& file) {
  if (file.size() < 13 || (file[10] & 0x80) == 0) return std::nullopt;
  const size_t entry = 13 + size_t{3} * file[11];
  if (entry + 3 > file.size()) return std::nullopt;
  return Pixel{file[entry], file[entry + 1], file[entry + 2], 255};
}

// How many pixels were compared exactly (opaque) and how many only loosely (transparent).
struct Tally {
  size_t opaque = 0;
  size_t transparent = 0;
};

void compareFrames(const std::vector<uint8_t>& file, const fs::path& path, Tally& tally) {
  SCOPED_TRACE(path.filename().string());
  DecoderPtr d = openGif(file);
  ASSERT_TRUE(d);
  const ZtGifInfo info = infoOf(d.get());
  const auto reference = ffmpegFrames(path);
  ASSERT_TRUE(reference) << "ffmpeg could not decode the file";
  const size_t frame_bytes = size_t{info.width} * info.height * 4;
  ASSERT_EQ(reference->size(), frame_bytes * info.frame_count) << "ffmpeg gave another frame count or size";
  const std::optional<Pixel> bg = background(file);
  for (uint32_t i = 0; i < info.frame_count; ++i) {
    const Canvas ours = frameOf(d.get(), i);
    ASSERT_EQ(ours.size() * 4, frame_bytes) << "frame " << i;
    size_t reported = 0;
    for (size_t p = 0; p < ours.size(); ++p) {
      const uint8_t* r = reference->data() + i * frame_bytes + p * 4;
      const Pixel theirs{r[0], r[1], r[2], r[3]};
      bool same;
      if (ours[p][3] == 255) {
        ++tally.opaque;
        same = ours[p] == theirs;
      } else {
        ++tally.transparent;
        same = ours[p] == kClear && (theirs[3] == 0 || (bg && theirs == *bg));
      }
      if (!same && reported++ < 5) {
        ADD_FAILURE() << "frame " << i << " pixel (" << p % info.width << ", " << p / info.width << "): ours "
                      << int{ours[p][0]} << "," << int{ours[p][1]} << "," << int{ours[p][2]} << ","
                      << int{ours[p][3]} << " ffmpeg " << int{theirs[0]} << "," << int{theirs[1]} << ","
                      << int{theirs[2]} << "," << int{theirs[3]};
      }
    }
  }
}

void compareWithFfmpeg(const std::vector<uint8_t>& file, const fs::path& path) {
  Tally tally;
  compareFrames(file, path, tally);
  std::printf("%s: %zu opaque pixels equal, %zu transparent pixels checked loosely\n",
              path.filename().c_str(), tally.opaque, tally.transparent);
  // A file that leaves nearly everything transparent would prove little.
  EXPECT_GT(tally.opaque, tally.transparent) << path.filename();
}

std::vector<uint8_t> noisyIndices(size_t n, unsigned colours, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = (i > 0 && rng() % 3 == 0) ? v[i - 1] : static_cast<uint8_t>(rng() % colours);
  return v;
}

std::vector<Rgb> ramp(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Rgb> t(n);
  for (Rgb& c : t)
    c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
  return t;
}

Frame noisy(uint16_t left, uint16_t top, uint16_t w, uint16_t h, unsigned colours, uint32_t seed) {
  Frame f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  f.indices = noisyIndices(size_t{w} * h, colours, seed);
  return f;
}

// Files that exercise what the decoder composes. Image data that ends early is left out:
// ffmpeg reports it as an error instead of keeping the fill (the unit tests cover it).
std::vector<std::pair<std::string, File>> handMadeFiles() {
  std::vector<std::pair<std::string, File>> files;
  {
    File f;  // interlaced frames, local tables of every size, full and deferred clears
    f.width = 61;
    f.height = 45;
    f.global_table = ramp(256, 1);
    f.loop = 0;
    for (unsigned bits = 1; bits <= 8; ++bits) {
      Frame frame = noisy(bits, bits * 2, 61 - 2 * bits, 45 - 3 * bits, 1u << bits, bits);
      frame.interlaced = bits % 2 == 1;
      frame.local_table = ramp(size_t{1} << bits, 100 + bits);
      frame.lzw.clear_when_full = bits % 3 != 0;
      frame.sub_block = 17 * bits;
      f.frames.push_back(frame);
    }
    files.emplace_back("interlaced_local_tables.gif", f);
  }
  {
    File f;  // transparency over sub-rectangles with every disposal, some sticking out
    f.width = 40;
    f.height = 30;
    f.global_table = ramp(16, 2);
    f.background = 5;
    f.frames.push_back(noisy(0, 0, 40, 30, 16, 20));
    uint16_t step = 0;
    for (uint8_t disposal : {0, 1, 2, 3, 1, 3, 2, 0}) {
      ++step;  // the later frames stick out of the screen on the right and at the bottom
      Frame frame = noisy(step * 4, step * 3, 17, 13, 16, 21 + step);
      frame.control = true;
      frame.disposal = disposal;
      frame.transparent = disposal * 4;
      frame.delay_cs = 7;
      f.frames.push_back(frame);
    }
    files.emplace_back("disposal_transparency.gif", f);
  }
  {
    File f;  // GIF87a without a trailer, one-byte sub-blocks, a large table-filling image
    f.signature = "GIF87a";
    f.trailer = false;
    f.width = 200;
    f.height = 150;
    f.global_table = ramp(128, 3);
    Frame frame = noisy(0, 0, 200, 150, 128, 30);
    frame.sub_block = 1;
    f.frames.push_back(frame);
    files.emplace_back("gif87a_no_trailer.gif", f);
  }
  return files;
}

TEST(GifVersusFfmpeg, HandMadeFiles) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path dir = fs::path(::testing::TempDir()) / "zt_gif_ffmpeg";
  fs::create_directories(dir);
  for (const auto& [name, file] : handMadeFiles()) {
    const std::vector<uint8_t> bytes = build(file);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    compareWithFfmpeg(bytes, path);
  }
  fs::remove_all(dir);
}

TEST(GifVersusFfmpeg, RealFilesFromDebianPackages) {
  const char* dir_env = std::getenv("ZT_REAL_GIF_DIR");
  if (dir_env == nullptr) GTEST_SKIP() << "ZT_REAL_GIF_DIR is not set (run through ctest)";
  const fs::path dir = dir_env;
  if (!fs::exists(dir / "complete")) {
    std::ifstream reason(dir / "unavailable");
    std::string text((std::istreambuf_iterator<char>(reason)), std::istreambuf_iterator<char>());
    GTEST_SKIP() << "real GIFs are not in " << dir << " (scripts/install-deps.sh fetches them): "
                 << (text.empty() ? "no reason recorded" : text);
  }
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".gif") continue;
    ++files;
    compareWithFfmpeg(readFile(entry.path()), entry.path());
  }
  EXPECT_EQ(files, 3u);
}

}  // namespace
