// CommandLine: what the words after `zoetra` ask for: files to open, the usage, the version, or an
// option this program does not know.
#pragma once

#include <QString>
#include <QStringList>

namespace zoetra {

// Options come before "--"; everything after it is a file, even a name that starts with "-". Qt's
// own options (-platform, -style ...) are taken out by QApplication before the second reading, so
// only the first reading, before any display is needed, may meet them: it looks for help and the
// version alone.
struct CommandLine {
  enum class Action { open, help, version, refuse };

  Action action = Action::open;
  QStringList files;  // as given, in order
  QString refused;    // the unknown option, for refuse

  // Help or the version when any option before "--" asks for them, else open (with no files):
  // safe on arguments QApplication has not seen yet.
  static CommandLine early(const QStringList& arguments);
  // The whole reading of the arguments left after QApplication took its own (without the
  // program's name): the first unknown option refuses the launch.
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
