// CommandLine: what the words after `zoetra` ask for: files to open, the usage, the version, or an
// option this program does not know.
#pragma once

#include <QString>
#include <QStringList>

namespace zoetra {

// Options come before "--"; everything after it is a file, even a name that starts with "-". The whole
// line is read before QApplication opens a display, so that a word nobody knows is refused the same
// way with or without one; Qt's own options (-platform, -style ...) and their values are let through
// for QApplication to take.
struct CommandLine {
  enum class Action { open, help, version, refuse };

  Action action = Action::open;
  QStringList files;  // as given, in order
  QString refused;    // the unknown option, for refuse

  // The reading of the arguments (without the program's name): help or the version when any option
  // before "--" asks for them, else the first option neither ours nor Qt's refuses the launch, else
  // the files.
  static CommandLine parse(const QStringList& arguments);

  // How many of `argc` arguments QApplication may read: those before the first "--".
  static int qtArgumentCount(int argc, const char* const* argv);

  // The text of --help, for a program called `program`.
  static QString usage(const QString& program);
  // The text of --version.
  static QString versionText();
  // What an unknown option gets on standard error.
  static QString refusal(const QString& program, const QString& option);

  // The exit status of a refused command line, as the shell's own tools use for misuse.
  static constexpr int misuseStatus = 2;
};

}  // namespace zoetra
