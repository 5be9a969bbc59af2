// Tests of the movie exporter: timelines read back with libavformat, codecs and tags, flattening,
// sizes, and what is left at the destination after success, stops and refusals.
#include "Export/MovieExporter.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "Engine/EngineError.h"
#include "Export/TaskCancelled.h"
#include "ExportProjects.h"
#include "Media/PixelBuffer.h"
#include "Media/VideoExportReader.h"

namespace zoetra {
namespace {

using nlohmann::json;
using testing::flicksPerSecond;

// An empty canvas at 20 fps for `frames` frames; frame k's delay overridden by `delays` when given.
QByteArray plainProject(int width, int height, int frames, const std::vector<int>& delays = {},
                        const std::string& background = "#2040A0FF") {
  // Multiplying in 64 bits before dividing keeps the length whole: 3 frames at 20 fps come to 3/20
  // of a second of flicks.
  const int64_t length = int64_t(frames) * flicksPerSecond / 20;
  json document =
      json::parse(testing::projectJSON(width, height, json::array(), json::array(), background, 20, length)
                      .toStdString());
  testing::setFrameDelays(document, delays, 20);
  return QByteArray::fromStdString(document.dump());
}

// Defaulted equality lets a test compare a whole list of packets at once with EXPECT_EQ.
struct Packet {
  int64_t pts;
  int64_t duration;
  friend bool operator==(const Packet&, const Packet&) = default;
};

// The defaults are what a file that can't be opened reads back as: no format, no streams and no
// packets, so the expectations fail instead of crashing.
struct Movie {
  std::string format;
  int streams = 0;
  AVCodecID codec = AV_CODEC_ID_NONE;
  uint32_t tag = 0;
  int width = 0;
  int height = 0;
  std::vector<Packet> packets;  // in centiseconds, by pts
};

// Demuxes the file without decoding it, so the times seen are the ones stored in the container.
// Codec, tag and size come from the first stream, and every packet's time is converted with that
// stream's time base, which suits the single-stream files the exporter is expected to write.
Movie readMovie(const QString& path) {
  Movie movie;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return movie;
  avformat_find_stream_info(context, nullptr);
  movie.format = context->iformat->name;
  movie.streams = int(context->nb_streams);
  const AVStream* stream = context->streams[0];
  movie.codec = stream->codecpar->codec_id;
  movie.tag = stream->codecpar->codec_tag;
  movie.width = stream->codecpar->width;
  movie.height = stream->codecpar->height;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(context, packet) >= 0) {
    // Container ticks are rounded to whole centiseconds: with a time base of 1/1000, a pts of 50
    // becomes 5.
    movie.packets.push_back({av_rescale_q(packet->pts, stream->time_base, AVRational{1, 100}),
                             av_rescale_q(packet->duration, stream->time_base, AVRational{1, 100})});
    // The packet is reused for each read, so its buffer has to be released before the next one
    // fills it.
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&context);
  // Packets arrive in decoding order, which differs from display order as soon as the encoder uses
  // B-frames.
  std::sort(movie.packets.begin(), movie.packets.end(),
            [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
  return movie;
}

// A failed ASSERT returns from this helper only, and the calling test goes on. The file is closed,
// and so flushed, when it goes out of scope.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class MovieExporterTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture object and so a new folder, which is deleted with its contents
  // at the end.
  QTemporaryDir folder;
  QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
  // Partial names begin with a dot, as in .link.mp4.partial.mp4, so the listing finds them only
  // with the Hidden flag.
  bool partialLeft() const {
    return !QDir(folder.path())
                .entryList({QStringLiteral("*.partial.*")}, QDir::Files | QDir::Hidden)
                .isEmpty();
  }
};

// At 20 fps a regular frame lasts 5 centiseconds, so the delays 5, 5 and 20 make the last frame
// four times as long as the others. That tells a real timeline from one that merely counts frames.
TEST_F(MovieExporterTest, FramesSitOnACentisecondTimelineOfTheirDelays) {
  std::vector<ExportPhase> phases;
  const ExportReceipt receipt =
      MovieExporter::exportProject({.format = ExportFormat::mp4,
                                    .projectJSON = plainProject(64, 48, 3, {5, 5, 20}),
                                    .path = path("a.mp4"),
                                    .progress = [&](const ExportPhase& phase) { phases.push_back(phase); }});
  const Movie movie = readMovie(path("a.mp4"));
  EXPECT_EQ(movie.format.find("mp4") != std::string::npos, true) << movie.format;
  EXPECT_EQ(movie.streams, 1);
  EXPECT_EQ(movie.codec, AV_CODEC_ID_H264);
  // Each start is the sum of the delays before it: 0, then 5, then 5 + 5 = 10. The last packet
  // carries its own 20, which ends the movie at 30.
  EXPECT_EQ(movie.packets, (std::vector<Packet>{{0, 5}, {5, 5}, {10, 20}}));
  EXPECT_EQ(receipt.delaysCs, (std::vector<int64_t>{5, 5, 20}));
  EXPECT_EQ(receipt.loopCount, 1);
  EXPECT_EQ(receipt.bytes, uint64_t(QFile(path("a.mp4")).size()));
  EXPECT_EQ(phases, (std::vector<ExportPhase>{ExportPhase::rendering(1, 3), ExportPhase::rendering(2, 3),
                                              ExportPhase::rendering(3, 3)}));

  // With a single frame there is no following timestamp to take a length from, so the 10
  // centiseconds must be stored as the packet's duration.
  MovieExporter::exportProject(
      {.format = ExportFormat::mp4, .projectJSON = plainProject(64, 48, 1, {10}), .path = path("one.mp4")});
  EXPECT_EQ(readMovie(path("one.mp4")).packets, (std::vector<Packet>{{0, 10}}));
  EXPECT_FALSE(partialLeft());
}

// 4:2:0 chroma halves both dimensions, so an odd canvas of 801×451 has to come out as 800×450.
TEST_F(MovieExporterTest, HevcGoesIntoQuickTimeTaggedHvc1AndOddSizesAreScaledToEven) {
  MovieExporter::exportProject(
      {.format = ExportFormat::hevc, .projectJSON = plainProject(801, 451, 2), .path = path("b.mov")});
  const Movie movie = readMovie(path("b.mov"));
  EXPECT_NE(movie.format.find("mov"), std::string::npos) << movie.format;
  EXPECT_EQ(movie.codec, AV_CODEC_ID_HEVC);
  // Apple's players expect HEVC under the hvc1 tag and turn down hev1, so the codec id alone would
  // not show that the file plays there.
  EXPECT_EQ(movie.tag, MKTAG('h', 'v', 'c', '1'));
  EXPECT_EQ(movie.width, 800);
  EXPECT_EQ(movie.height, 450);
}

// The background is red with alpha 0: the exporter must use its colour and ignore its alpha, or
// the movie would come out black.
TEST_F(MovieExporterTest, TransparentCanvasesAreFlattenedOverTheirColour) {
  MovieExporter::exportProject({.format = ExportFormat::mp4,
                                .projectJSON = plainProject(64, 48, 2, {}, "#FF000000"),
                                .path = path("red.mp4")});
  VideoExportReader reader(path("red.mp4"), 0, VideoPixelSettings::bgra());
  const std::shared_ptr<const PixelBuffer> frame = reader.frame(0);
  ASSERT_TRUE(frame);
  // The middle pixel of the 64×48 frame, at four bytes a pixel in the order B, G, R, A. The
  // tolerance of 6 leaves room for the lossy codec and the conversion to YUV and back.
  const uint8_t* p = frame->row(24) + 4 * 32;
  EXPECT_NEAR(p[2], 255, 6);
  EXPECT_NEAR(p[1], 0, 6);
  EXPECT_NEAR(p[0], 0, 6);

  struct Case {
    std::array<uint8_t, 4> pixel;
    const char* background;
    std::array<uint8_t, 4> flat;
  };
  // Pixels are BGRA with premultiplied alpha, so flattening adds the background scaled by 255 -
  // alpha. Over white at alpha 128 that adds 127: 50 becomes 177, while 200 would reach 327 and is
  // held at 255. An opaque pixel stays as it is.
  const Case cases[] = {
      {{0, 0, 0, 0}, "#336699FF", {0x99, 0x66, 0x33, 255}},
      {{0, 0, 0, 0}, "#FF000000", {0, 0, 255, 255}},
      {{10, 20, 30, 255}, "#FFFFFFFF", {10, 20, 30, 255}},
      {{50, 60, 70, 128}, "#FFFFFFFF", {177, 187, 197, 255}},
      {{200, 200, 200, 128}, "#FFFFFFFF", {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    // The row is flattened in place, so a copy is passed and the constant case keeps its input for
    // the failure message.
    std::array<uint8_t, 4> pixel = c.pixel;
    MovieExporter::flattenRow(pixel.data(), 1, QString::fromLatin1(c.background));
    EXPECT_EQ(pixel, c.flat) << c.background << " alpha " << int(c.pixel[3]);
  }
}

TEST_F(MovieExporterTest, AnExistingMovieIsReplacedOnlyBySuccess) {
  const QByteArray old("an older movie");
  {
    QFile file(path("keep.mp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(old);
  }
  auto content = [&] { return testing::fileBytes(path("keep.mp4")); };
  std::stop_source stop;
  // The stop is requested from inside the first progress call, so the export is already running
  // when it has to give up and clean up after itself.
  EXPECT_THROW(MovieExporter::exportProject({.format = ExportFormat::mp4,
                                             .projectJSON = plainProject(64, 48, 4),
                                             .path = path("keep.mp4"),
                                             .progress = [&](const ExportPhase&) { stop.request_stop(); },
                                             .stop = stop.get_token()}),
               TaskCancelled);
  EXPECT_EQ(content(), old);
  EXPECT_FALSE(partialLeft());

  // Caught by hand because both the kind and the wording are checked. The expectation holds where
  // no encoder for HEVC with transparency is available.
  try {
    MovieExporter::exportProject({.format = ExportFormat::hevcAlpha,
                                  .projectJSON = plainProject(64, 48, 2),
                                  .path = path("keep.mp4")});
    ADD_FAILURE() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.kind(), EngineError::Kind::invalid);
    EXPECT_EQ(error.description(), QLatin1String("This computer can't write MOV (HEVC with transparency)."));
  }
  EXPECT_EQ(content(), old);

  // The parent folder doesn't exist, so the failure comes from the file system and not from the
  // exporter's own checks.
  EXPECT_THROW(MovieExporter::exportProject({.format = ExportFormat::mp4,
                                             .projectJSON = plainProject(64, 48, 2),
                                             .path = path("missing/keep.mp4")}),
               std::system_error);
  EXPECT_FALSE(partialLeft());

  MovieExporter::exportProject(
      {.format = ExportFormat::mp4, .projectJSON = plainProject(64, 48, 2), .path = path("keep.mp4")});
  EXPECT_EQ(readMovie(path("keep.mp4")).packets.size(), 2u);
  EXPECT_FALSE(partialLeft());
}

// An export folder may be shared, and a crash leaves its partial file behind: whatever sits under
// the partial name beforehand is never written through, and the movie still lands.
TEST_F(MovieExporterTest, WhatSitsUnderThePartialNameIsNeverWrittenThrough) {
  const QString victim = path("victim.txt");
  struct Case {
    const char* name;
    std::function<void(const QString& partial)> plant;
    bool left;  // the planted entry is still there afterwards
  };
  // The first link points to an existing file that would be overwritten, the second to a missing
  // one that opening for writing would create. Links are left in place, whereas a plain leftover
  // file is expected to be gone afterwards.
  std::vector<Case> cases = {
      {"link", [&](const QString& partial) { QFile::link(victim, partial); }, true},
      {"dangling", [&](const QString& partial) { QFile::link(path("made.txt"), partial); }, true},
      {"leftover", [](const QString& partial) { writeBytes(partial, "half a movie"); }, false},
  };
  // Only root can give a file to another user, so this case is added only when the tests run as
  // root.
  if (::geteuid() == 0) {
    cases.push_back({"theirs",
                     [](const QString& partial) {
                       writeBytes(partial, "theirs");
                       ASSERT_EQ(::chown(QFile::encodeName(partial).constData(), 65534, 65534), 0);
                     },
                     true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(victim, "victim");
    const QString target = folder.filePath(QString::fromLatin1(c.name) + ".mp4");
    // This must match the name the exporter picks: for link.mp4 it is .link.mp4.partial.mp4. The
    // leftover case would notice a mismatch, because its planted file would then survive.
    const QString partial = folder.filePath("." + QString::fromLatin1(c.name) + ".mp4.partial.mp4");
    c.plant(partial);
    const QFileInfo planted(partial);
    MovieExporter::exportProject(
        {.format = ExportFormat::mp4, .projectJSON = plainProject(64, 48, 2), .path = target});
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readMovie(target).packets.size(), 2u);
    EXPECT_EQ(testing::fileBytes(victim), QByteArray("victim"));
    EXPECT_FALSE(QFileInfo::exists(path("made.txt")));
    const QFileInfo after(partial);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the link itself is still there.
    EXPECT_EQ(after.exists() || after.isSymLink(), c.left);
    if (c.left) {
      EXPECT_EQ(after.size(), planted.size());
    }
  }
  // Qt lists broken links only with the System flag. The count is two, or three as root, so a
  // partial file under some other name would show up as one too many.
  EXPECT_EQ(QDir(folder.path())
                .entryList({QStringLiteral("*.partial*")}, QDir::AllEntries | QDir::Hidden | QDir::System)
                .size(),
            std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.left; }));
}

}  // namespace
}  // namespace zoetra
