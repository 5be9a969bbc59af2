// Reading the command line: help, version, files and the options nobody knows.
#include "CommandLine.h"

#include <cstring>

#include "Base/ZoetraVersion.h"

namespace zoetra {

namespace {

const QString endOfOptions = QStringLiteral("--");

bool asksHelp(const QString& word) { return word == u"-h" || word == u"--help" || word == u"-?"; }
bool asksVersion(const QString& word) { return word == u"-v" || word == u"--version"; }
// A lone "-" is a name, as the shell's tools read it.
bool isOption(const QString& word) { return word.size() > 1 && word.startsWith(u'-'); }

// What QApplication and its X platform take from the command line, one dash or two alike, as Qt
// reads them: those of the first list take the next word as their value, those of the second stand
// alone, and those of the third take a value after "=".
const QStringList qtOptionsWithValue = {"platform",
                                        "platformpluginpath",
                                        "platformtheme",
                                        "plugin",
                                        "qwindowgeometry",
                                        "geometry",
                                        "qwindowtitle",
                                        "title",
                                        "qwindowicon",
                                        "icon",
                                        "session",
                                        "style",
                                        "stylesheet",
                                        "display",
                                        "name",
                                        "visual"};
const QStringList qtFlags = {"reverse", "testability", "widgetcount", "nograb", "dograb", "sync"};
const QStringList qtOptionsWithEquals = {"style", "stylesheet", "session", "qmljsdebugger"};

// How many words Qt takes from `arguments` at `at` (the option and its value), 0 when it is not one
// of Qt's.
int qtWordsAt(const QStringList& arguments, qsizetype at) {
  QString name = arguments[at].mid(arguments[at].startsWith(u"--") ? 2 : 1);
  if (qtFlags.contains(name)) return 1;
  if (qtOptionsWithValue.contains(name)) return at + 1 < arguments.size() ? 2 : 1;
  const qsizetype equals = name.indexOf(u'=');
  if (equals > 0 && qtOptionsWithEquals.contains(name.left(equals))) return 1;
  return 0;
}

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
  CommandLine line;
  for (const QString& word : arguments) {
    if (word == endOfOptions) break;
    if (asksHelp(word)) line.action = Action::help;
    if (asksVersion(word) && line.action != Action::help) line.action = Action::version;
  }
  if (line.action != Action::open) return line;
  bool options = true;
  for (qsizetype at = 0; at < arguments.size(); ++at) {
    const QString& word = arguments[at];
    if (options && word == endOfOptions) {
      options = false;
    } else if (options && isOption(word)) {
      const int taken = qtWordsAt(arguments, at);
      if (taken == 0) {
        line.action = Action::refuse;
        line.refused = word;
        line.files.clear();
        return line;
      }
      at += taken - 1;
    } else {
      line.files << word;
    }
  }
  return line;
}

int CommandLine::qtArgumentCount(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return i;
  }
  return argc;
}

QString CommandLine::usage(const QString& program) {
  return QStringLiteral(
             "Usage: %1 [OPTION...] [FILE...]\n"
             "Opens videos, images, GIFs and Zoetra projects (folders ending in .zoetra), each in a "
             "window of its own.\n"
             "\n"
             "  -h, --help       show this help and quit\n"
             "  -v, --version    show the version and quit\n"
             "  --               read every later argument as a file, even one starting with \"-\"\n"
             "\n"
             "Qt's own options, such as -platform and -style, are understood too.\n")
      .arg(program);
}

QString CommandLine::versionText() { return QStringLiteral("Zoetra %1\n").arg(zoetraVersion()); }

QString CommandLine::refusal(const QString& program, const QString& option) {
  return QStringLiteral("%1: unknown option '%2'\nTry '%1 --help' for more information.\n")
      .arg(program, option);
}

}  // namespace zoetra
