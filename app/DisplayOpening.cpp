// The guard around the display's opening: Qt's fatal message turned into a sentence and status 1.
#include "DisplayOpening.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zoetra {

namespace {

struct Held {
  QtMsgType type;
  QByteArray category;
  QByteArray file;
  QByteArray function;
  int line;
  QString text;
};

// Main thread only, while a guard lives: nothing else logs before the application exists.
QtMessageHandler before = nullptr;
std::vector<Held>* held = nullptr;
QString* program = nullptr;

QString variable(const char* name) {
  return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString();
}

void whileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    held->push_back({type, context.category, context.file, context.function, context.line, text});
    return;
  }
  const QString said = DisplayOpening::failureText(*program, variable("DISPLAY"), variable("WAYLAND_DISPLAY"),
                                                   variable("QT_QPA_PLATFORM"));
  std::fputs(said.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
  // Nothing is open yet that an exit handler would need to close, and the half-made application
  // must not be torn down by them.
  std::_Exit(1);
}

}  // namespace

DisplayOpening::DisplayOpening(const QString& programName) {
  program = new QString(programName);
  held = new std::vector<Held>;
  before = qInstallMessageHandler(whileOpening);
}

DisplayOpening::~DisplayOpening() { done(); }

void DisplayOpening::done() {
  if (!held) return;
  qInstallMessageHandler(before);
  std::vector<Held>* messages = std::exchange(held, nullptr);
  for (const Held& message : *messages) {
    const QMessageLogContext context(message.file.isEmpty() ? nullptr : message.file.constData(),
                                     message.line,
                                     message.function.isEmpty() ? nullptr : message.function.constData(),
                                     message.category.isEmpty() ? nullptr : message.category.constData());
    if (before) {
      before(message.type, context, message.text);
    } else {
      qt_message_output(message.type, context, message.text);
    }
  }
  delete messages;
  delete std::exchange(program, nullptr);
}

QString DisplayOpening::failureText(const QString& program, const QString& display,
                                    const QString& waylandDisplay, const QString& platform) {
  QString text = program + QStringLiteral(": no display could be opened");
  if (display.isEmpty() && waylandDisplay.isEmpty()) {
    text += QStringLiteral(
        ": neither DISPLAY nor WAYLAND_DISPLAY names one. Start it in a desktop session, or "
        "set DISPLAY or WAYLAND_DISPLAY to the display to use.");
  } else {
    const auto named = [](const char* name, const QString& value) {
      return value.isEmpty()
                 ? QLatin1String(name) + QStringLiteral(" is not set")
                 : QLatin1String(name) + QStringLiteral(" is \u201c") + value + QStringLiteral("\u201d");
    };
    text += QStringLiteral(" (") + named("DISPLAY", display) + QStringLiteral(", ") +
            named("WAYLAND_DISPLAY", waylandDisplay) +
            QStringLiteral("): is that display running, and may this user connect to it?");
  }
  if (!platform.isEmpty())
    text += QStringLiteral(" QT_QPA_PLATFORM asks for \u201c") + platform + QStringLiteral("\u201d.");
  return text + QLatin1Char('\n');
}

}  // namespace zoetra
