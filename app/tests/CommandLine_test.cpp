// Tests of reading the command line: which words are files, which ask for help or the version, and
// which are refused.
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace zoetra {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, OptionsBeforeTheEndMarkAndFilesAfterIt) {
  struct Case {
    QStringList words;
    Action action;
    QStringList files;
    QString refused;
  };
  const std::vector<Case> cases = {
      {{}, Action::open, {}, {}},
      {{"a.mov", "b dir/c.zoetra"}, Action::open, {"a.mov", "b dir/c.zoetra"}, {}},
      {{"--help"}, Action::help, {}, {}},
      {{"a.mov", "-h"}, Action::help, {}, {}},
      {{"--version"}, Action::version, {}, {}},
      {{"-v", "--help"}, Action::help, {}, {}},  // help says more than the version
      {{"--frobnicate", "a.mov"}, Action::refuse, {}, "--frobnicate"},
      {{"a.mov", "-x"}, Action::refuse, {}, "-x"},
      // After "--" nothing is an option, "--" included.
      {{"--", "--help", "-x.mov", "--"}, Action::open, {"--help", "-x.mov", "--"}, {}},
      {{"a.mov", "--", "-v"}, Action::open, {"a.mov", "-v"}, {}},
      // A lone "-" names a file.
      {{"-"}, Action::open, {"-"}, {}},
      // Qt's own options and their values are left to Qt, with one dash or two; a value that looks
      // like an option is still the option's.
      {{"-platform", "offscreen", "a.mov"}, Action::open, {"a.mov"}, {}},
      {{"--style", "-x", "-style=fusion", "-reverse", "a.mov"}, Action::open, {"a.mov"}, {}},
      {{"-style", "fusion", "--version"}, Action::version, {}, {}},
      {{"--x", "-platform", "offscreen"}, Action::refuse, {}, "--x"},
      {{"-platform=offscreen"}, Action::refuse, {}, "-platform=offscreen"},
      {{"--", "--help"}, Action::open, {"--help"}, {}},
  };
  for (const Case& c : cases) {
    const CommandLine line = CommandLine::parse(c.words);
    const std::string shown = c.words.join(' ').toStdString();
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.files, c.files) << shown;
    EXPECT_EQ(line.refused, c.refused) << shown;
  }
}

TEST(CommandLine, QtReadsOnlyTheWordsBeforeTheEndMark) {
  const char* argv[] = {"zoetra", "-platform", "offscreen", "--", "-style"};
  EXPECT_EQ(CommandLine::qtArgumentCount(5, argv), 3);
  EXPECT_EQ(CommandLine::qtArgumentCount(3, argv), 3);
}

}  // namespace
}  // namespace zoetra
