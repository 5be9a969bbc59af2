// The fixture-movie command line: reading arguments, exit statuses and the movie it writes.
#include "Diagnostics/FixtureVideoCommand.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Support/MovieReader.h"

namespace zoetra {
namespace {

namespace fs = std::filesystem;
using FixtureVideoWriter::Codec;
using FixtureVideoWriter::Spec;

// The views do not own their characters. Literals last for the whole program, but a std::string
// passed in here must outlive the vector.
std::vector<std::string_view> words(std::initializer_list<std::string_view> list) { return list; }

TEST(FixtureVideoCommand, ReadsEachOptionOverTheDefaults) {
  struct Case {
    std::vector<std::string_view> arguments;
    Spec expected;
  };
  // Starts from the defaults and changes only what a case names, so comparing whole specs also
  // proves that no other field moved.
  const auto spec = [](auto change) {
    Spec s;
    change(s);
    return s;
  };
  // The output name may come before or after the options, and a repeated option takes its last
  // value: 24 and then 25 gives 25.
  const Case cases[] = {
      {words({"out.mov"}), Spec{}},
      {words({"out.mov", "--size", "320x240"}), spec([](Spec& s) { s.width = 320, s.height = 240; })},
      {words({"--fps", "60", "out.mov"}), spec([](Spec& s) { s.fps = 60; })},
      {words({"out.mov", "--frames", "0"}), spec([](Spec& s) { s.frames = 0; })},
      {words({"out.mov", "--codec", "hevc"}), spec([](Spec& s) { s.codec = Codec::hevc; })},
      {words({"out.mov", "--codec", "h264"}), Spec{}},
      {words({"out.mov", "--rotation", "-90"}), spec([](Spec& s) { s.rotation = -90; })},
      {words({"out.mov", "--hdr"}), spec([](Spec& s) { s.hdrTagged = true; })},
      {words({"out.mov", "--fps", "24", "--fps", "25"}), spec([](Spec& s) { s.fps = 25; })},
      // Values the writer refuses still read: the writer says why.
      {words({"out.mov", "--size", "15x-7"}), spec([](Spec& s) { s.width = 15, s.height = -7; })},
  };
  for (const Case& c : cases) {
    const auto parsed = FixtureVideoCommand::parse(c.arguments);
    ASSERT_TRUE(parsed) << c.arguments.size();
    EXPECT_EQ(parsed->output, fs::path("out.mov"));
    EXPECT_EQ(parsed->spec, c.expected) << c.arguments.back();
  }
}

TEST(FixtureVideoCommand, ArgumentsOffTheUsageGiveTheUsageAndStatus2) {
  // Numbers are read strictly: a leading blank or plus sign, a fraction and a value too big for an
  // int are all refused, and so are codec names in the wrong case.
  const std::vector<std::string_view> cases[] = {
      words({}),
      words({"--hdr"}),
      words({"a.mov", "b.mov"}),
      words({""}),
      words({"out.mov", "--size"}),
      words({"out.mov", "--size", "640"}),
      words({"out.mov", "--size", "640x"}),
      words({"out.mov", "--size", "x360"}),
      words({"out.mov", "--size", "640x360x2"}),
      words({"out.mov", "--fps", "thirty"}),
      words({"out.mov", "--fps", "30.5"}),
      words({"out.mov", "--fps", " 30"}),
      words({"out.mov", "--fps", "+30"}),
      words({"out.mov", "--frames", "99999999999"}),
      words({"out.mov", "--codec", "vp9"}),
      words({"out.mov", "--codec", "H264"}),
      words({"out.mov", "--rotation"}),
      words({"out.mov", "--loop", "1"}),
      words({"out.mov", "--"}),
  };
  for (const auto& arguments : cases) {
    std::ostringstream err;
    // Status 2 stands for a command line that cannot be read, as opposed to 1 for a write that
    // failed.
    EXPECT_EQ(FixtureVideoCommand::run(arguments, err), 2) << arguments.size();
    EXPECT_EQ(err.str(), FixtureVideoCommand::usage);
  }
}

class FixtureVideoCommandFiles : public ::testing::Test {
 protected:
  // Declared before folder_, which is initialised from its path. The folder and its contents go
  // when the fixture does, so each test starts with an empty one.
  QTemporaryDir temporary_;
  const fs::path folder_ = temporary_.path().toStdString();
};

TEST_F(FixtureVideoCommandFiles, WritesTheMovieItIsAskedFor) {
  const std::string out = (folder_ / "asked.mov").string();
  std::ostringstream err;
  ASSERT_EQ(FixtureVideoCommand::run(words({out, "--size", "96x64", "--frames", "7", "--fps", "12"}), err), 0)
      << err.str();
  EXPECT_EQ(err.str(), "");
  const testing::MovieFacts facts = testing::readMovie(out);
  EXPECT_EQ(facts.width, 96);
  EXPECT_EQ(facts.height, 64);
  EXPECT_EQ(facts.frameIndices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // The seventh frame starts at 6/12 s. Multiplying out keeps the check in whole numbers: with a
  // time base of 1/12000 the stamp is 6000, and 6000 * 1 * 12 equals 6 * 12000.
  EXPECT_EQ(facts.framePts.back() * facts.timeBase.num * 12, 6 * facts.timeBase.den);
}

TEST_F(FixtureVideoCommandFiles, AFailedWritePrintsTheErrorAndStatus1) {
  // Holds strings rather than views because the paths are built at run time and would otherwise
  // dangle.
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // All three command lines read correctly; it is the writing that fails, on an odd size, a
  // negative count and a folder that does not exist.
  const Case cases[] = {
      {{(folder_ / "odd.mov").string(), "--size", "15x7"}, "frame size must be even"},
      {{(folder_ / "none.mov").string(), "--frames", "-1"}, "frame count must not be negative"},
      {{(folder_ / "missing" / "movie.mov").string()}, "No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view> arguments(c.arguments.begin(), c.arguments.end());
    std::ostringstream err;
    EXPECT_EQ(FixtureVideoCommand::run(arguments, err), 1) << c.error;
    EXPECT_TRUE(err.str().starts_with("zoetra-fixture-video: ")) << err.str();
    EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
  }
  // Checked after all the cases, so no failed write may leave a partial movie or create the
  // missing folder.
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace zoetra
