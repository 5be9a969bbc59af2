// Media benchmarks: loading a 10 s 1080p H.264 clip and building its first timeline strip; one
// converted frame at 1080p and 4K, SDR and HDR, full and reduced size. Fixtures are written here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <memory>

#include "AwaitTask.h"
#include "Media/FFmpegPointers.h"
#include "Media/MediaAsset.h"
#include "Media/MovieInput.h"
#include "Media/ThumbnailCache.h"
#include "Media/VideoFrameConverter.h"
#include "TestMovies.h"

namespace {

using zoetra::testing::TestMovie;

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// The clip of the target: 10 s of 1080p at 30 fps with a keyframe every second.
const QString& tenSecondClip() {
  static const QString path = [] {
    const QString p = folder().filePath("ten.mov");
    TestMovie movie{.width = 1920, .height = 1080, .frames = 300, .keyframeInterval = 30};
    movie.paint = [](int index, uint8_t* bgra, int stride) {
      for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
          uint8_t* p = bgra + y * stride + x * 4;
          p[0] = uint8_t(x + index);
          p[1] = uint8_t(y + 2 * index);
          p[2] = uint8_t(x ^ y);
          p[3] = 255;
        }
      }
    };
    zoetra::testing::writeTestMovie(p, movie);
    return p;
  }();
  return path;
}

// A new modification time each call, so the probe cache misses as for a file never opened.
void touch(const QString& path) {
  static int64_t ns = 0;
  ns += 1000;
  const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, long(ns % 1'000'000'000)}};
  utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

void BM_LoadAndFirstStrip(benchmark::State& state) {
  const QString path = tenSecondClip();
  double loadSeconds = 0;
  for (auto _ : state) {
    touch(path);
    const auto start = std::chrono::steady_clock::now();
    const zoetra::MediaAsset asset =
        zoetra::testing::awaitTask(zoetra::MediaAsset::load(QUrl::fromLocalFile(path)));
    loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    zoetra::ThumbnailCache cache;
    cache.load(asset.url, asset.duration, 24, 56);
    zoetra::ThumbnailCache::pool().waitForDone();
    QCoreApplication::processEvents();
    if (cache.images().size() != 24) state.SkipWithError("strip incomplete");
  }
  state.counters["load_ms"] = benchmark::Counter(loadSeconds * 1000 / double(state.iterations()));
}
BENCHMARK(BM_LoadAndFirstStrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first frame of a one-frame movie, decoded once.
zoetra::FramePtr firstFrame(int width, int height, bool hdr) {
  const QString path = folder().filePath(QStringLiteral("frame-%1-%2.mov").arg(width).arg(hdr));
  TestMovie movie{.width = width, .height = height, .frames = 1};
  if (hdr) {
    movie.primaries = AVCOL_PRI_BT2020;
    movie.transfer = AVCOL_TRC_SMPTE2084;
    movie.colorSpace = AVCOL_SPC_BT2020_NCL;
    movie.tenBit = true;
  }
  zoetra::testing::writeTestMovie(path, movie);
  zoetra::InputFormatPtr format = zoetra::openMovieInput(path);
  AVStream* stream = format->streams[0];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  zoetra::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  avcodec_open2(decoder.get(), codec, nullptr);
  zoetra::PacketPtr packet(av_packet_alloc());
  zoetra::FramePtr frame(av_frame_alloc());
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(decoder.get(), nullptr);
  avcodec_receive_frame(decoder.get(), frame.get());
  return frame;
}

// Arguments: height (1080 or 2160), HDR (0 or 1), reduced to a quarter (0 or 1).
void BM_ConvertFrame(benchmark::State& state) {
  const int height = int(state.range(0));
  const int width = height * 16 / 9;
  const zoetra::FramePtr frame = firstFrame(width, height, state.range(1) != 0);
  const QSize size = state.range(2) ? QSize(width / 4, height / 4) : QSize(width, height);
  zoetra::VideoFrameConverter converter;
  converter.convert(frame.get(), size);  // builds the scaler or graph, which later frames reuse
  for (auto _ : state) {
    const QImage image = converter.convert(frame.get(), size);
    if (image.size() != size) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ConvertFrame)
    ->ArgsProduct({{1080, 2160}, {0, 1}, {0, 1}})
    ->ArgNames({"height", "hdr", "reduced"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
