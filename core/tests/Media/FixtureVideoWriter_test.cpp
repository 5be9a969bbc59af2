// Fixture movies read back through libavformat/libavcodec: size, timing, codec, tags, rotation,
// replacement, bad specs, cancellation and unwritable folders.
#include "Media/FixtureVideoWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>  // geteuid

#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Support/FixtureMovies.h"
#include "Support/MovieReader.h"

extern "C" {
#include <libavutil/error.h>
}

namespace zoetra {
namespace {

namespace fs = std::filesystem;
using FixtureVideoWriter::Codec;
using FixtureVideoWriter::Spec;

TEST(FixtureVideoWriter, DefaultMovieReadsBackFrameByFrame) {
  const testing::MovieFacts facts = testing::readMovie(testing::fixtureMovie());
  EXPECT_EQ(facts.codecName, "h264");
  EXPECT_EQ(facts.width, 640);
  EXPECT_EQ(facts.height, 360);
  EXPECT_EQ(facts.primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(facts.transfer, AVCOL_TRC_BT709);
  EXPECT_EQ(facts.matrix, AVCOL_SPC_BT709);
  EXPECT_EQ(facts.rotation, 0);
  // An assertion, because the loop below indexes the list up to 89 and must not run on a shorter
  // one.
  ASSERT_EQ(facts.framePts.size(), 90u);
  // The times are compared by cross-multiplying integers, which avoids rounding. With a time base
  // of 1/15360, frame 1 would need pts 512, as 512 * 1 * 30 = 1 * 15360.
  for (int i = 0; i < 90; ++i) {
    // Frame i at exactly i / 30 s.
    EXPECT_EQ(facts.framePts[i] * facts.timeBase.num * 30, int64_t{i} * facts.timeBase.den) << "frame " << i;
    EXPECT_EQ(facts.frameIndices[i], i) << "frame " << i;
  }
}

// A folder of its own for each test that writes movies, removed afterwards.
class FixtureVideoWriterFiles : public ::testing::Test {
 protected:
  // Must stay declared above folder_, whose initialiser reads its path: members are initialised in
  // the order of their declaration.
  QTemporaryDir temporary_;
  const fs::path folder_ = temporary_.path().toStdString();

  // The order of a directory listing is unspecified, so the tests compare the result only with
  // lists of one name. Hidden files are listed too, which lets a leftover temporary file show up.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

void writeText(const fs::path& path, const std::string& text) {
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string, so a comparison with "kept" fails for a
// missing file as well as for a changed one.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both sides are even, as write() requires; everything not set here keeps the defaults of Spec.
// The small size keeps the many encodes of these tests short.
Spec small(int frames) {
  Spec spec;
  spec.width = 160;
  spec.height = 90;
  spec.frames = frames;
  return spec;
}

// The frame numbers a complete movie must show, in order: upTo(3) is 0, 1, 2. Comparing whole
// lists catches lost, repeated and swapped frames at once.
std::vector<int> upTo(int count) {
  std::vector<int> numbers(count);
  for (int i = 0; i < count; ++i) numbers[i] = i;
  return numbers;
}

TEST(FixtureVideoWriter, HevcReadsBackAsHvc1) {
  Spec spec = small(12);
  spec.codec = Codec::hevc;
  const testing::MovieFacts facts = testing::readMovie(testing::fixtureMovie(spec));
  EXPECT_EQ(facts.codecName, "hevc");
  // The codec name is the same for the hvc1 and hev1 forms of HEVC in a movie; only the tag tells
  // them apart.
  EXPECT_EQ(facts.codecTag, MKTAG('h', 'v', 'c', '1'));
  EXPECT_EQ(facts.frameIndices, upTo(12));
}

TEST(FixtureVideoWriter, HdrTaggedMoviesCarryTheHlgTags) {
  for (const Codec codec : {Codec::h264, Codec::hevc}) {
    Spec spec = small(3);
    spec.codec = codec;
    spec.hdrTagged = true;
    const testing::MovieFacts facts = testing::readMovie(testing::fixtureMovie(spec));
    EXPECT_EQ(facts.primaries, AVCOL_PRI_BT2020) << facts.codecName;
    // ARIB STD-B67 is the standard that defines the HLG transfer curve. The frame numbers are
    // checked as well, so the tags must not keep the code bar from being read.
    EXPECT_EQ(facts.transfer, AVCOL_TRC_ARIB_STD_B67) << facts.codecName;
    EXPECT_EQ(facts.matrix, AVCOL_SPC_BT2020_NCL) << facts.codecName;
    EXPECT_EQ(facts.frameIndices, upTo(3)) << facts.codecName;
  }
}

TEST(FixtureVideoWriter, RotationIsRecordedButPixelsStayUpright) {
  for (const int rotation : {90, 180}) {
    Spec spec;
    spec.frames = 3;
    spec.rotation = rotation;
    const testing::MovieFacts facts = testing::readMovie(testing::fixtureMovie(spec));
    // Only the size of the angle is compared, as its sign depends on the direction in which
    // rotation is counted. Width and height below stay unswapped even at 90 degrees, since the
    // rotation is a note beside the pixels.
    EXPECT_EQ(std::abs(facts.rotation), rotation);
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 360);
    EXPECT_EQ(facts.frameIndices, upTo(3)) << rotation;
  }
}

TEST(FixtureVideoWriter, EveryFrameReadsBackWhateverTheCount) {
  // The last packet needs its own duration, or the final frame drops out whenever it is also the
  // last packet; which counts that hits depends on where the encoder puts its B-frames. HEVC movies
  // shorter than the encoder's delay come with a decode time from uninitialised memory; the earlier
  // encodes of this loop leave the heap dirty enough for that to show.
  struct Case {
    Codec codec;
    int frames;
  };
  // The order matters: the H.264 encodes come first, so that the HEVC cases run in a process that
  // has encoded before.
  for (const Case c :
       {Case{Codec::h264, 1}, Case{Codec::h264, 2}, Case{Codec::h264, 4}, Case{Codec::h264, 5},
        Case{Codec::h264, 8}, Case{Codec::hevc, 1}, Case{Codec::hevc, 2}, Case{Codec::hevc, 4}}) {
    Spec spec = small(c.frames);
    spec.codec = c.codec;
    // Written here rather than shared: the fault shows only in a process that has encoded before.
    const QTemporaryDir folder;
    const fs::path path = fs::path(folder.path().toStdString()) / "movie.mov";
    FixtureVideoWriter::write(spec, path);
    const testing::MovieFacts facts = testing::readMovie(path);
    EXPECT_EQ(facts.frameIndices, upTo(c.frames)) << facts.codecName << " " << c.frames;
    // The bound is the number of frames found, not the number expected, so a movie that lost
    // frames fails the comparison above without an index past the end here.
    for (size_t i = 0; i < facts.framePts.size(); ++i)
      EXPECT_EQ(facts.framePts[i] * facts.timeBase.num * 30, int64_t(i) * facts.timeBase.den)
          << facts.codecName << " " << c.frames << " frame " << i;
  }
}

TEST_F(FixtureVideoWriterFiles, ReplacesAnExistingFileAndLeavesNothingElse) {
  const fs::path target = folder_ / "movie.mov";
  writeText(target, "an older file");
  FixtureVideoWriter::write(small(4), target);
  EXPECT_EQ(testing::readMovie(target).frameIndices, upTo(4));
  // An exact list, so a temporary file left beside the movie fails the test too.
  EXPECT_EQ(folderNames(), std::vector<std::string>{"movie.mov"});
}

TEST_F(FixtureVideoWriterFiles, NoFramesMakesAMovieWithoutVideo) {
  const fs::path target = folder_ / "empty.mov";
  FixtureVideoWriter::write(small(0), target);
  // The muxer leaves out a track without samples: a movie that opens and has no video.
  try {
    // Must throw. A normal return reaches ADD_FAILURE, and an exception of another type fails the
    // test by escaping the handler.
    testing::readMovie(target);
    ADD_FAILURE() << "a video stream";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), AVERROR_STREAM_NOT_FOUND);
  }
  EXPECT_EQ(folderNames(), std::vector<std::string>{"empty.mov"});
}

// Each case spoils one field of an otherwise default spec, so a refusal can be traced to that
// field. The negative sizes are even, which means a check for odd numbers alone would let them
// through. Zero frames is missing from the list because it is a valid spec, tested above.
TEST_F(FixtureVideoWriterFiles, BadSpecsAreRefusedBeforeAnythingIsTouched) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(Spec&);
  };
  const Case cases[] = {
      {"zero width", [](Spec& s) { s.width = 0; }},
      {"negative width", [](Spec& s) { s.width = -640; }},
      {"zero height", [](Spec& s) { s.height = 0; }},
      {"negative height", [](Spec& s) { s.height = -2; }},
      {"odd width", [](Spec& s) { s.width = 641; }},
      {"odd height", [](Spec& s) { s.height = 361; }},
      {"zero fps", [](Spec& s) { s.fps = 0; }},
      {"negative fps", [](Spec& s) { s.fps = -30; }},
      {"negative frames", [](Spec& s) { s.frames = -1; }},
  };
  const fs::path target = folder_ / "movie.mov";
  writeText(target, "kept");
  for (const Case& c : cases) {
    Spec spec;
    c.change(spec);
    try {
      FixtureVideoWriter::write(spec, target);
      ADD_FAILURE() << c.name << ": written";
    } catch (const std::system_error& error) {
      // Comparing with std::errc goes by meaning, so an equivalent code of the system category
      // would match as well as one of the generic category.
      EXPECT_EQ(error.code(), std::errc::invalid_argument) << c.name;
    }
    // The old content shows that the target wasn't opened for writing, and the folder list that no
    // temporary file stayed behind.
    EXPECT_EQ(readText(target), "kept") << c.name;
    EXPECT_EQ(folderNames(), std::vector<std::string>{"movie.mov"}) << c.name;
  }
}

TEST_F(FixtureVideoWriterFiles, LibraryFailureKeepsTheOldFileAndRemovesTheTemporary) {
  const fs::path target = folder_ / "movie.mov";
  writeText(target, "kept");
  Spec spec;
  spec.width = 1 << 20;  // even, positive, and more than the encoder takes
  spec.height = 1 << 20;
  try {
    FixtureVideoWriter::write(spec, target);
    ADD_FAILURE() << "written";
  } catch (const std::system_error& error) {
    // The category separates an error of the library from one of the file system or of the spec
    // check. Its name is compared as text, since two equal C strings may have different addresses.
    EXPECT_STREQ(error.code().category().name(), "ffmpeg");
    EXPECT_LT(error.code().value(), 0);
  }
  EXPECT_EQ(readText(target), "kept");
  EXPECT_EQ(folderNames(), std::vector<std::string>{"movie.mov"});
}

TEST_F(FixtureVideoWriterFiles, UnwritableFoldersGiveTheErrorAndNoFile) {
  // The parent folder doesn't exist here, while in the next case the parent exists but is a
  // regular file. The system reports these as two different errors, and write() has to pass on the
  // right one.
  const fs::path missing = folder_ / "missing" / "movie.mov";
  try {
    FixtureVideoWriter::write(small(1), missing);
    ADD_FAILURE() << "written";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
  const fs::path notFolder = folder_ / "file";
  writeText(notFolder, "a file, not a folder");
  try {
    FixtureVideoWriter::write(small(1), notFolder / "movie.mov");
    ADD_FAILURE() << "written";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
  }
  EXPECT_EQ(folderNames(), std::vector<std::string>{"file"});

  // Skipping returns from the test at this point, so the two cases above have already been checked
  // for root as well.
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  const fs::path readOnly = folder_ / "read-only";
  fs::create_directory(readOnly);
  // Read and execute still allow listing the folder, which fs::is_empty needs below; without the
  // write permission no file can be created in it.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  try {
    FixtureVideoWriter::write(small(1), readOnly / "movie.mov");
    ADD_FAILURE() << "written";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::permission_denied);
  }
  EXPECT_TRUE(fs::is_empty(readOnly));
  // Restored before the fixture's folder, with this one inside it, is removed.
  fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(FixtureVideoWriterFiles, CancelFromAnotherThreadStopsWithNoFile) {
  const fs::path target = folder_ / "movie.mov";
  // With this many frames the write can't end by itself before the stop request arrives.
  Spec endless = small(std::numeric_limits<int>::max());
  // An exception that leaves a thread's function terminates the program, so the writer's is
  // carried over in this variable. It is declared before the thread and read only after join(), so
  // the two threads never use it at the same time.
  std::exception_ptr failure;
  // std::jthread passes its own stop token to a function that takes one as its first parameter;
  // request_stop() below acts on that token.
  std::jthread writer([&](std::stop_token stop) {
    try {
      FixtureVideoWriter::write(endless, target, stop);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // The write has begun once its temporary file is there; stop it then.
  while (fs::is_empty(folder_)) std::this_thread::yield();
  writer.request_stop();
  writer.join();
  // Rethrowing a null exception_ptr is undefined, so the test must end here if the write returned
  // normally.
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::operation_canceled);
  }
  // Covers both the target and the temporary file whose appearance ended the loop above.
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace zoetra
