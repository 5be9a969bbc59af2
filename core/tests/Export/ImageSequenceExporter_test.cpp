// Tests of the image-sequence exporter: animated PNG chunks and pixels decoded with libavcodec,
// animated WebP read with libwebp's demux API, PNG-sequence names and folders, the unpremultiply
// rule, and what is left beside the destination after refusals, failures and stops.
#include "Export/ImageSequenceExporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>

#include "Engine/EngineError.h"
#include "Export/ExportFailure.h"
#include "Export/GIFFrameFeed.h"
#include "Export/TaskCancelled.h"
#include "ExportProjects.h"
#include "Media/FFmpegPointers.h"
#include "Render/Compositor.h"

namespace zoetra {
namespace {

using nlohmann::json;
using testing::flicksPerSecond;

// `frames` frames at 20 fps over a half-transparent canvas, frame k lasting delays[k] when given.
// With `caption`, a caption gives the frames edges of every alpha.
QByteArray project(int width, int height, int frames, const std::vector<int>& delays = {}, int loopCount = 0,
                   bool caption = false) {
  // Widened to 64 bits before multiplying. At 20 fps a frame lasts 1/20 of a second, so 12 frames
  // make 0.6 seconds.
  const int64_t length = int64_t(frames) * flicksPerSecond / 20;
  // Without a caption there are no tracks, and the canvas colour alone fills the frames, which
  // makes them identical to each other.
  const json tracks = caption ? json::array({testing::trackJSON(
                                    "t", json::array({testing::captionJSON("c", "Zoetra", 0, length)}))})
                              : json::array();
  json document = json::parse(
      testing::projectJSON(width, height, json::array(), tracks, "#3366CC80", 20, length).toStdString());
  document["output"]["loop_count"] = loopCount;
  testing::setFrameDelays(document, delays, 20);
  return QByteArray::fromStdString(document.dump());
}

// A failed ASSERT returns from this helper only, not from the test that calls it. The file is
// closed on return, so the bytes can be read at once.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Premultiplied BGRA frames as the exporter's renderer draws them at canvas size.
std::vector<std::vector<uint8_t>> renderedFrames(const QByteArray& json) {
  // The source map is empty because these projects hold no media, just a canvas and perhaps a
  // caption.
  FrameRenderer renderer(json, {});
  std::vector<std::vector<uint8_t>> frames;
  // Takes the same kept frames in output order, so index i here belongs to frame i of a decoded
  // file.
  for (const ZtOutputFrame& frame : GIFFrameFeed::keptFrames(renderer.project())) {
    renderer.render(frame.time);
    const FrameReadback& readback = renderer.readback();
    // Copies whole rows at the readback's stride, while expectPixelsMatch walks the pixels as if
    // packed. The two agree only while bytesPerRow is four times the width, which the canvas sizes
    // used here must keep.
    frames.emplace_back(readback.bytes(),
                        readback.bytes() + size_t(readback.height()) * readback.bytesPerRow());
  }
  return frames;
}

// Straight RGBA decoded from a file, premultiplied again, matches the rendered BGRA within 1.
void expectPixelsMatch(const std::vector<uint8_t>& rendered, const uint8_t* rgba, size_t count,
                       const char* what) {
  int worst = 0;
  for (size_t i = 0; i < count; ++i) {
    const int a = rgba[4 * i + 3];
    // Reorders the file's RGBA into the renderer's BGRA, so that c indexes the same channel on
    // both sides.
    const int channel[4] = {rgba[4 * i + 2], rgba[4 * i + 1], rgba[4 * i], 255};
    for (int c = 0; c < 4; ++c) {
      // Adding 127 before dividing rounds to the nearest value: 85 at alpha 3 gives (255 + 127) /
      // 255 = 1. A clear pixel gives 0 whatever its colour, and alpha itself is compared as it
      // stands.
      const int again = c == 3 ? a : (channel[c] * a + 127) / 255;
      worst = std::max(worst, std::abs(again - int(rendered[4 * i + c])));
    }
  }
  // One check on the largest difference, so a bad frame gives one message and not thousands. The 1
  // allows for rounding when colour is divided by alpha and multiplied again.
  EXPECT_LE(worst, 1) << what;
}

// What the PNG's chunks declare, read without a decoder. In this format plays counts the loops,
// with 0 for endless repetition.
struct Chunks {
  uint32_t frames = 0, plays = 0;
  std::vector<double> delays;  // seconds, one per fcTL
  uint32_t width = 0, height = 0;
};

Chunks readChunks(const QByteArray& png) {
  Chunks chunks;
  const auto* p = reinterpret_cast<const uint8_t*>(png.constData());
  // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, so at least 12 bytes must remain for another one.
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const uint32_t length = qFromBigEndian<uint32_t>(p + at);
    const QByteArray type = png.mid(at + 4, 4);
    const uint8_t* data = p + at + 8;
    if (type == "IHDR") {
      chunks.width = qFromBigEndian<uint32_t>(data);
      chunks.height = qFromBigEndian<uint32_t>(data + 4);
    } else if (type == "acTL") {
      chunks.frames = qFromBigEndian<uint32_t>(data);
      chunks.plays = qFromBigEndian<uint32_t>(data + 4);
    } else if (type == "fcTL") {
      // The delay is a fraction at bytes 20 to 23 of the chunk's data, and the format reads a
      // denominator of 0 as 100. A delay of 2/100 becomes 0.02 seconds.
      const uint16_t num = qFromBigEndian<uint16_t>(data + 20), den = qFromBigEndian<uint16_t>(data + 22);
      chunks.delays.push_back(double(num) / (den ? den : 100));
    }
    // The length covers the data alone, so the other 12 bytes are added. The first chunk, with 13
    // bytes of data at offset 8, leads to 33.
    at += 12 + qsizetype(length);
  }
  return chunks;
}

// Every frame of an animated PNG as packed straight RGBA, through libavformat and libavcodec.
std::vector<std::vector<uint8_t>> decodeAPNG(const QString& path, int& width, int& height) {
  // Failures to open return an empty list, which the caller catches by comparing the number of
  // frames.
  std::vector<std::vector<uint8_t>> frames;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return frames;
  // Takes ownership only after a successful open, because avformat_open_input frees the context
  // itself on failure. The raw pointer stays in use below as a borrowed one.
  InputFormatPtr input(raw);
  avformat_find_stream_info(raw, nullptr);
  const AVCodecParameters* parameters = raw->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), parameters);
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return frames;
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  // Takes out all the frames the decoder has ready, since one packet need not yield exactly one
  // frame. A negative result ends the loop, either because more input is needed or because the
  // stream is over.
  auto receive = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      EXPECT_EQ(frame->format, AV_PIX_FMT_RGBA);
      width = frame->width;
      height = frame->height;
      // Rows are copied one at a time, as linesize may be larger than width * 4; the result has no
      // padding, as expectPixelsMatch needs.
      std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
      for (int y = 0; y < height; ++y)
        std::copy_n(frame->data[0] + size_t(y) * size_t(frame->linesize[0]), size_t(width) * 4,
                    rgba.begin() + ptrdiff_t(y) * width * 4);
      frames.push_back(std::move(rgba));
    }
  };
  while (av_read_frame(raw, packet.get()) >= 0) {
    avcodec_send_packet(decoder.get(), packet.get());
    // av_read_frame hands over a reference with each packet, so it is released before the next
    // read.
    av_packet_unref(packet.get());
    receive();
  }
  // A null packet tells the decoder that the input is over, so that it gives out the frames it
  // still holds. Without it the last ones could be missing.
  avcodec_send_packet(decoder.get(), nullptr);
  receive();
  return frames;
}

// Gives each test a temporary folder and runs exports into it; the tests then read back the files,
// the receipt and whatever else was left in the folder.
class ImageSequenceExporterTest : public ::testing::Test {
 protected:
  ImageSequenceExporterTest() {
    // Kept for looking at the output by hand.
    if (qEnvironmentVariableIsSet("ZT_KEEP_EXPORTS")) {
      folder.setAutoRemove(false);
      std::printf("exports kept in %s\n", qPrintable(folder.path()));
    }
  }
  QTemporaryDir folder;
  QString path(const QString& name) const { return folder.filePath(name); }
  // The trailing star also finds working names with something after .partial, and Hidden those
  // that start with a dot. It lists files only, so a working folder would not show here.
  QStringList partials() const {
    return QDir(folder.path()).entryList({QStringLiteral("*.partial*")}, QDir::Files | QDir::Hidden);
  }
  // Phases may be null, in which case the reports are dropped. The vector is filled during the
  // call, so it needs to live only until run returns.
  static ExportReceipt run(ExportFormat format, const QByteArray& json, const QString& to,
                           std::vector<ExportPhase>* phases = nullptr) {
    return ImageSequenceExporter::exportProject(
        {.format = format, .projectJSON = json, .path = to, .progress = [phases](const ExportPhase& phase) {
           if (phases) phases->push_back(phase);
         }});
  }
};

// Uneven delays and a caption with soft edges make it visible if delays are swapped, frames merged
// or partly transparent pixels rounded badly.
TEST_F(ImageSequenceExporterTest, AnimatedPNGCarriesLoopsDelaysAndTheRenderedPixels) {
  const QByteArray json = project(64, 32, 3, {2, 2, 50}, 3, true);
  std::vector<ExportPhase> phases;
  const ExportReceipt receipt = run(ExportFormat::apng, json, path("a.png"), &phases);
  const Chunks chunks = readChunks(testing::fileBytes(path("a.png")));
  EXPECT_EQ(chunks.frames, 3u);
  EXPECT_EQ(chunks.plays, 3u);
  ASSERT_EQ(chunks.delays.size(), 3u);
  // Delays of 2, 2 and 50 hundredths must come out as 0.02, 0.02 and 0.5 seconds, even for the two
  // neighbours of equal length.
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(chunks.delays[i], (std::array{0.02, 0.02, 0.5})[i], 1e-9) << i;
  // Exactly one report per frame and none of another kind, unlike the GIF exporter, which also
  // reports an encoding phase.
  EXPECT_EQ(phases, (std::vector<ExportPhase>{ExportPhase::rendering(1, 3), ExportPhase::rendering(2, 3),
                                              ExportPhase::rendering(3, 3)}));
  EXPECT_EQ(receipt.loopCount, 3);
  EXPECT_EQ(receipt.delaysCs, (std::vector<int64_t>{2, 2, 50}));
  EXPECT_EQ(receipt.bytes, uint64_t(QFile(path("a.png")).size()));
  EXPECT_EQ(receipt.output, path("a.png"));

  int width = 0, height = 0;
  const auto decoded = decodeAPNG(path("a.png"), width, height);
  const auto rendered = renderedFrames(json);
  // An ASSERT, because the loop below indexes both lists; it also catches a decode that returned
  // nothing.
  ASSERT_EQ(decoded.size(), rendered.size());
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 32);
  for (size_t i = 0; i < decoded.size(); ++i)
    expectPixelsMatch(rendered[i], decoded[i].data(), 64 * 32, "apng");

  // A loop count of 0 in the project must stay 0 in the file, where it means that the animation
  // repeats without end.
  run(ExportFormat::apng, project(16, 16, 2, {}, 0), path("forever.png"));
  EXPECT_EQ(readChunks(testing::fileBytes(path("forever.png"))).plays, 0u);
  EXPECT_TRUE(partials().isEmpty());
}

// Reads the file with libwebp itself, so the container, the timing and the pixels are checked
// apart from the exporter's own code.
TEST_F(ImageSequenceExporterTest, AnimatedWebPKeepsEveryFrameWithItsDelayAndPixels) {
  const QByteArray json = project(48, 32, 4, {3, 3, 3, 40}, 5, true);
  const ExportReceipt receipt = run(ExportFormat::webp, json, path("a.webp"));
  const QByteArray bytes = testing::fileBytes(path("a.webp"));
  EXPECT_EQ(receipt.bytes, uint64_t(bytes.size()));
  // WebPData and the demuxer only point into bytes, which therefore has to stay alive and
  // unchanged until WebPDemuxDelete.
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
  WebPDemuxer* demux = WebPDemux(&data);
  ASSERT_TRUE(demux);
  EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT), 5u);
  EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), 48u);
  EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT), 4u);
  const auto rendered = renderedFrames(json);
  std::vector<int> durations;
  WebPIterator frame;
  // Frame numbers start at 1 in this API, hence the - 1 when looking up the rendered frame below.
  if (WebPDemuxGetFrame(demux, 1, &frame)) {
    do {
      durations.push_back(frame.duration);
      // Offset 0, full width and no blending mean that a frame replaces the one before it. This is
      // why a fragment decoded alone can be compared with the whole rendered frame.
      EXPECT_EQ(frame.x_offset, 0);
      EXPECT_EQ(frame.width, 48);
      EXPECT_EQ(frame.blend_method, WEBP_MUX_NO_BLEND);
      int w = 0, h = 0;
      // The decoder allocates this buffer and leaves it to the caller, who gives it back with
      // WebPFree.
      uint8_t* rgba = WebPDecodeRGBA(frame.fragment.bytes, frame.fragment.size, &w, &h);
      ASSERT_TRUE(rgba);
      expectPixelsMatch(rendered[size_t(frame.frame_num - 1)], rgba, size_t(w) * size_t(h), "webp");
      WebPFree(rgba);
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  // WebP counts in milliseconds: 3 hundredths become 30 and 40 become 400.
  EXPECT_EQ(durations, (std::vector<int>{30, 30, 30, 400}));

  // Identical frames stay separate frames.
  const QByteArray plain =
      testing::fileBytes((run(ExportFormat::webp, project(16, 16, 6), path("same.webp")), path("same.webp")));
  WebPData same{reinterpret_cast<const uint8_t*>(plain.constData()), size_t(plain.size())};
  WebPDemuxer* sameDemux = WebPDemux(&same);
  ASSERT_TRUE(sameDemux);
  // With no caption the six frames have the same pixels, and an encoder that merged them would
  // give fewer here.
  EXPECT_EQ(WebPDemuxGetI(sameDemux, WEBP_FF_FRAME_COUNT), 6u);
  WebPDemuxDelete(sameDemux);
  EXPECT_TRUE(partials().isEmpty());
}

TEST_F(ImageSequenceExporterTest, AnimatedFilesLeaveTheOldDestinationUntilTheyAreComplete) {
  // Not a real picture, so any write to the destination changes the bytes that are compared later.
  const QByteArray old("an older picture");
  writeFile(path("keep.png"), old);
  std::stop_source stop;
  // The stop is requested from the first progress report, so it falls after rendering has begun
  // and before the four frames are complete.
  EXPECT_THROW(
      ImageSequenceExporter::exportProject({.format = ExportFormat::apng,
                                            .projectJSON = project(32, 32, 4),
                                            .path = path("keep.png"),
                                            .progress = [&](const ExportPhase&) { stop.request_stop(); },
                                            .stop = stop.get_token()}),
      TaskCancelled);
  EXPECT_EQ(testing::fileBytes(path("keep.png")), old);
  EXPECT_TRUE(partials().isEmpty()) << partials().join(u',').toStdString();

  // The second argument answers whether the format can be written. Returning false brings out the
  // refusal on a machine whose libraries do support WebP.
  writeFile(path("keep.webp"), old);
  try {
    ImageSequenceExporter::exportProject(
        {.format = ExportFormat::webp, .projectJSON = project(32, 32, 2), .path = path("keep.webp")},
        [] { return false; });
    // ADD_FAILURE does not return, so the checks on the destination below run even if the refusal
    // is missing.
    ADD_FAILURE() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.kind(), EngineError::Kind::invalid);
    EXPECT_EQ(error.description(), QLatin1String("This computer can't write Animated WebP."));
  }
  EXPECT_EQ(testing::fileBytes(path("keep.webp")), old);
  EXPECT_TRUE(partials().isEmpty());

  // A missing parent folder surfaces as std::system_error here, where the GIF exporter gives an
  // EngineError of kind io.
  EXPECT_THROW(run(ExportFormat::apng, project(32, 32, 2), path("missing/keep.png")), std::system_error);

  // Replaced by one rename: the new file is whole, and nothing is left beside it.
  run(ExportFormat::apng, project(32, 32, 2), path("keep.png"));
  // Two frames show that the old bytes were replaced by the new animation at the same path.
  EXPECT_EQ(readChunks(testing::fileBytes(path("keep.png"))).frames, 2u);
  run(ExportFormat::webp, project(32, 32, 2), path("keep.webp"));
  EXPECT_TRUE(testing::fileBytes(path("keep.webp")).startsWith("RIFF"));
  EXPECT_TRUE(partials().isEmpty());
}

// At full scale 33x17 becomes 32x16, with the receipt giving the size written and not that of the
// canvas. The GIF size rule differs: it keeps odd sides at full scale.
TEST_F(ImageSequenceExporterTest, AnOddCanvasIsScaledToTheEvenSize) {
  const ExportReceipt receipt = run(ExportFormat::apng, project(33, 17, 1), path("odd.png"));
  const Chunks chunks = readChunks(testing::fileBytes(path("odd.png")));
  EXPECT_EQ(chunks.width, 32u);
  EXPECT_EQ(chunks.height, 16u);
  EXPECT_EQ(receipt.width, 32);
  EXPECT_EQ(receipt.height, 16);
}

TEST_F(ImageSequenceExporterTest, SequenceFilesAreNumberedWithAtLeastFourDigits) {
  struct Case {
    int64_t number, count;
    const char* name;
  };
  // The number of digits follows the count, not the frame's own number: with 10000 frames the
  // first is frame-00001. All the names of one export thus have the same length, and sorting by
  // name gives the order of the frames.
  const Case cases[] = {{1, 12, "frame-0001.png"},         {12, 12, "frame-0012.png"},
                        {9999, 9999, "frame-9999.png"},    {1, 10000, "frame-00001.png"},
                        {10000, 10000, "frame-10000.png"}, {12345, 12345, "frame-12345.png"}};
  for (const Case& c : cases)
    EXPECT_EQ(ImageSequenceExporter::frameFileName(c.number, c.count), QLatin1String(c.name)) << c.name;

  std::vector<ExportPhase> phases;
  // Neither a nor b exists yet, so this also checks that missing parent folders are created for a
  // sequence.
  const ExportReceipt receipt =
      run(ExportFormat::pngSequence, project(16, 16, 12), path("a/b/frames"), &phases);
  QStringList expected;
  for (int i = 1; i <= 12; ++i) expected << QStringLiteral("frame-%1.png").arg(i, 4, 10, QLatin1Char('0'));
  // The listing is sorted by name and compared whole, so a gap, an extra file or a wrong number of
  // digits fails.
  EXPECT_EQ(QDir(path("a/b/frames")).entryList(QDir::Files, QDir::Name), expected);
  EXPECT_EQ(phases.size(), 12u);
  EXPECT_EQ(receipt.frames, 12);
  EXPECT_EQ(receipt.output, path("a/b/frames"));
  const QImage first(path("a/b/frames/frame-0001.png"));
  EXPECT_EQ(first.size(), QSize(16, 16));
  // Straight colour comes back from the premultiplied render within rounding.
  const QColor pixel = first.pixelColor(8, 8);
  // Alpha passes through unchanged, while colours go through 8-bit rounding twice. Red 51 at alpha
  // 128 becomes 26 when premultiplied, and 26 * 255 / 128 comes back as 52, hence the tolerance of
  // 1.
  EXPECT_EQ(pixel.alpha(), 0x80);
  EXPECT_NEAR(pixel.red(), 0x33, 1);
  EXPECT_NEAR(pixel.green(), 0x66, 1);
  EXPECT_NEAR(pixel.blue(), 0xCC, 1);
}

// The frames of one export and nothing else, in a folder of their own: whatever holds the name
// asked for (an earlier export's frames, a file, a link planted to turn another file into a frame)
// is left as it was, and the export takes the next free name.
TEST_F(ImageSequenceExporterTest, ASequenceIsANewFolderHoldingOnlyItsOwnFrames) {
  // One row sets up what stands in the way and names the folder that the export must end up in.
  struct Case {
    const char* name;
    std::function<void(const QDir&)> make;  // what stands at "seq" (and beside it) before the export
    const char* written;
  };
  const Case cases[] = {
      {"nothing there", [](const QDir&) {}, "seq"},
      {"an earlier export with more frames",
       [](const QDir& at) {
         ASSERT_TRUE(at.mkpath("seq"));
         // Ten old frames against the five exported: written into the same folder, frames 6 to 10
         // would remain and look like part of the new sequence.
         for (int i = 1; i <= 10; ++i)
           writeFile(at.filePath(QStringLiteral("seq/frame-%1.png").arg(i, 4, 10, QLatin1Char('0'))), "old");
       },
       "seq 2"},
      {"a link planted at a frame's name",
       [](const QDir& at) {
         // The link has the name of the first frame. Writing through it would change victim.txt,
         // whose content is checked after the export.
         ASSERT_TRUE(at.mkpath("seq"));
         ASSERT_TRUE(QFile::link(at.filePath("victim.txt"), at.filePath("seq/frame-0001.png")));
       },
       "seq 2"},
      {"a file", [](const QDir& at) { writeFile(at.filePath("seq"), "a file"); }, "seq 2"},
      {"a link at the working folder's name, and the name taken",
       [](const QDir& at) {
         // The link stands where the working folder would go and leads to another folder, and the
         // first two names are taken as well, so the export has to get past both obstacles and
         // finish as "seq 3".
         ASSERT_TRUE(at.mkpath("elsewhere"));
         ASSERT_TRUE(QFile::link(at.filePath("elsewhere"), at.filePath(".seq.partial")));
         ASSERT_TRUE(at.mkpath("seq"));
         ASSERT_TRUE(at.mkpath("seq 2"));
       },
       "seq 3"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row works in a folder of its own, numbered by row, so what one case leaves can't take a
    // name in the next.
    const QDir at(path(QStringLiteral("case-%1").arg(++row)));
    ASSERT_TRUE(at.mkpath("."));
    writeFile(at.filePath("victim.txt"), "the person's");
    // An ASSERT inside make returns from that lambda only; this wrapper ends the test when the
    // setup fails, so no export runs on half a setup.
    ASSERT_NO_FATAL_FAILURE(c.make(at));
    // Hidden brings in names such as .seq.partial, and System brings in links whose target is
    // gone, which a plain listing leaves out.
    const auto entries = [&] {
      return at.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    };
    const QStringList before = entries();
    // Taken before the export for the comparison further down. The list is empty if seq is missing
    // or is a file.
    const QStringList earlier =
        QDir(at.filePath("seq")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    const QString written = at.filePath(c.written);
    // The name asked for is seq in each row; only the receipt tells the caller which folder was
    // really used.
    const ExportReceipt receipt =
        run(ExportFormat::pngSequence, project(16, 16, 5, {}, 2), at.filePath("seq"));
    EXPECT_EQ(receipt.output, written);
    QStringList expected;
    for (int i = 1; i <= 5; ++i) expected << QStringLiteral("frame-%1.png").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(QDir(written).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              expected);
    uint64_t sum = 0;
    for (const QString& name : expected) {
      EXPECT_TRUE(testing::fileBytes(written + "/" + name).startsWith("\x89PNG")) << name.toStdString();
      sum += uint64_t(QFile(written + "/" + name).size());
    }
    // For a sequence the receipt's size is the sum of the frame files, as there is no single
    // output file to measure.
    EXPECT_EQ(receipt.bytes, sum);
    EXPECT_EQ(receipt.loopCount, 2);
    EXPECT_EQ(testing::fileBytes(at.filePath("victim.txt")), QByteArray("the person's"));
    // Skipped for the first row, where seq is the new folder itself and nothing stood there
    // before.
    if (written != at.filePath("seq")) {
      EXPECT_EQ(QDir(at.filePath("seq")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                earlier)
          << "what had the name stays as it was";
    }
    // The expected listing is the old one plus the new folder, sorted because entryList returns
    // names in order. A leftover working folder or a removed entry would both show as a
    // difference.
    QStringList after = before;
    after << c.written;
    after.sort();
    EXPECT_EQ(entries(), after) << "nothing but the new folder was added";
  }
}

// A failure or a stop part way leaves nothing of the export: no folder at the name, no working
// folder beside it. A frame that found no room says so.
TEST_F(ImageSequenceExporterTest, ASequenceThatFailsOrStopsLeavesNothing) {
  // Lists folders as well as files, hidden ones included, since a sequence in progress is a folder
  // and partials() would not see it.
  const auto leftOver = [&] {
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  // A file stands where a parent folder is needed, so the folder can't be created. That file stays
  // and is the one entry expected in the later listings.
  writeFile(path("a-file"), "x");
  EXPECT_THROW(run(ExportFormat::pngSequence, project(16, 16, 2), path("a-file/seq")), std::system_error);

  {
    SCOPED_TRACE("stopped after two frames");
    std::stop_source stop;
    int written = 0;
    EXPECT_THROW(ImageSequenceExporter::exportProject({.format = ExportFormat::pngSequence,
                                                       .projectJSON = project(16, 16, 4),
                                                       .path = path("seq"),
                                                       .progress =
                                                           [&](const ExportPhase&) {
                                                             // Requests the stop during the second report. The
                                                             // count checked afterwards must still be 2, which
                                                             // shows that no further frame was reported once the
                                                             // stop was set.
                                                             if (++written == 2) stop.request_stop();
                                                           },
                                                       .stop = stop.get_token()}),
                 TaskCancelled);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(leftOver(), QStringList{"a-file"});
  }
  {
    SCOPED_TRACE("no room for a frame");
    // A file-size limit fails a write as a full disk does, and needs no mount: each frame's PNG
    // is larger than it. The signal it raises would end the test.
    struct sigaction ignore {
    }, previous{};
    // With the signal ignored, a write beyond the limit returns an error (EFBIG) that the exporter
    // can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Copied before the change. Only the soft limit is lowered, so it can be raised again without
    // special rights.
    const rlimit saved = limit;
    // A PNG needs more than 40 bytes even without pixel data: 8 for the signature, 25 for the
    // header chunk and 12 for the end chunk make 45.
    limit.rlim_cur = 40;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The error is held back and checked later, because the limit applies to the whole process and
    // has to be lifted first, whatever the export did.
    std::exception_ptr error;
    try {
      run(ExportFormat::pngSequence, project(64, 64, 3), path("seq"));
    } catch (...) {
      error = std::current_exception();
    }
    // Restored ahead of the checks: a failing ASSERT returns at once and would leave the limit on
    // for the tests that follow.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_TRUE(error);
    // The cause reaches the person's sentence (ENOSPC and EDQUOT say "The disk is full." the same way).
    EXPECT_EQ(ExportFailure::describe(error, path("seq")),
              QStringLiteral("The file is too large for the disk it goes to."));
    // The working folder must be gone too, although the failure came from writing inside it.
    EXPECT_EQ(leftOver(), QStringList{"a-file"});
  }
}

// The function also turns BGRA into RGBA, so most rows use different values per channel to show a
// swapped order.
TEST(ImageSequenceUnpremultiply, GivesStraightRoundedColourAndZeroForClearPixels) {
  struct Case {
    std::array<uint8_t, 4> bgra;
    std::array<uint8_t, 4> rgba;
  };
  // Colour is multiplied by 255 and divided by alpha, rounded: 64 at alpha 128 is 127.5 and gives
  // 128, and 1 at alpha 3 gives 85. Alpha 0 gives zeros even where colour is left over, which also
  // avoids dividing by zero. A colour above its alpha is held at 255: 200 at alpha 100 would be
  // 510.
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}},           {{9, 9, 9, 0}, {0, 0, 0, 0}},
      {{10, 20, 30, 255}, {30, 20, 10, 255}}, {{128, 64, 0, 128}, {0, 128, 255, 128}},
      {{1, 1, 1, 3}, {85, 85, 85, 3}},        {{2, 1, 0, 3}, {0, 85, 170, 3}},
      {{200, 0, 0, 100}, {0, 0, 255, 100}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 4> out{};
    ImageSequenceExporter::unpremultiply(c.bgra.data(), out.data(), 1);
    EXPECT_EQ(out, c.rgba) << int(c.bgra[0]) << "," << int(c.bgra[1]) << "," << int(c.bgra[2]) << " a "
                           << int(c.bgra[3]);
  }
}

}  // namespace
}  // namespace zoetra
