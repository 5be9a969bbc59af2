// Tests of salvaging recordings a dead process left half written: what their whole fragments hold
// becomes a movie under the recording's name, a living writer's file and a name already taken are
// respected, and a file without a whole frame just goes.
#include "Capture/InterruptedRecordings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "Export/MovieWriter.h"

namespace zoetra {
namespace {

// The bytes of a recording 4 seconds long as its writer left them while recording: the frames
// written so far, the last fragment still open.
QByteArray recordingCutShort(const QString& folder) {
  MovieWriter::Params params;
  params.path = QDir(folder).filePath("Writing.mov");
  params.partialSuffix = ".mov";
  params.muxer = "mov";
  params.size = QSize(64, 48);
  params.fps = 10;
  params.timeBase = {1, 600};
  params.recording = true;
  MovieWriter writer(params);
  std::vector<uint8_t> frame(64 * 48 * 4);
  for (int i = 0; i < 40; ++i) {
    std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(i * 6));
    writer.append(frame.data(), 64 * 4, i * 60, 60);
  }
  QFile partial(QDir(folder).filePath(".Writing.mov.partial.mov"));
  EXPECT_TRUE(partial.open(QIODevice::ReadOnly));
  return partial.readAll();
}

// Frames in the movie at `path`; -1 when it does not open.
int framesIn(const QString& path) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return -1;
  int frames = 0;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(input, packet) >= 0) {
    ++frames;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  return frames;
}

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(InterruptedRecordings, WholeFragmentsBecomeTheMovieAndEverythingElseIsLeftAlone) {
  QTemporaryDir writing;
  const QByteArray left = recordingCutShort(writing.path());
  ASSERT_GT(left.count("moof"), 1) << "the recording reached its file in fragments";
  // A kill may cut the last fragment anywhere.
  const QByteArray torn = left.left(left.size() - 100);

  struct Case {
    const char* name;
    QByteArray partial;
    std::function<void(const QString& folder)> before;
    QStringList movies;  // what salvaging makes
    bool partialStays;
  };
  int locked = -1;
  const std::vector<Case> cases = {
      {"a recording cut off", torn, {}, {"Screen Recording 1.mov"}, false},
      {"its name taken meanwhile",
       torn,
       [](const QString& folder) { write(QDir(folder).filePath("Screen Recording 1.mov"), "another movie"); },
       {"Screen Recording 1 2.mov"},
       false},
      {"a writer that still lives",
       torn,
       [&](const QString& folder) {
         locked = ::open(
             QFile::encodeName(QDir(folder).filePath(".Screen Recording 1.mov.partial.mov")).constData(),
             O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(locked, LOCK_EX | LOCK_NB), 0);
       },
       {},
       true},
      {"no whole frame", left.left(200), {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    const QString partial = folder.filePath(".Screen Recording 1.mov.partial.mov");
    write(partial, c.partial);
    if (c.before) {
      ASSERT_NO_FATAL_FAILURE(c.before(folder.path()));
    }

    QStringList made;
    for (const QUrl& movie : InterruptedRecordings::salvage(folder.path())) {
      made << QFileInfo(movie.toLocalFile()).fileName();
      const int frames = framesIn(movie.toLocalFile());
      EXPECT_GE(frames, 10) << "at least a second of the recording";
      EXPECT_LT(frames, 40);
    }
    EXPECT_EQ(made, c.movies);
    EXPECT_EQ(QFile::exists(partial), c.partialStays);
    if (locked >= 0) ::close(std::exchange(locked, -1));
  }
}

}  // namespace
}  // namespace zoetra
