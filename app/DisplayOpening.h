// DisplayOpening: a launch that finds no display says so and ends with status 1, where Qt would
// abort with its advice to reinstall the application.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace zoetra {

// Lives around the construction of the QApplication, on the main thread, before any other thread
// logs. Qt's one fatal message while the platform plugin starts (nothing to connect to, or no plugin
// at all) becomes the line failureText gives on standard error and an exit with status 1; the other
// messages of that time are held back, dropped with the failure, and passed on to the handler
// installed before once done() is called (or the guard goes), in their order.
class DisplayOpening {
 public:
  // `program`: the name the command line called the program by, which the failure's line starts with.
  explicit DisplayOpening(const QString& program);
  ~DisplayOpening();
  DisplayOpening(const DisplayOpening&) = delete;
  DisplayOpening& operator=(const DisplayOpening&) = delete;

  // The display is open: the handler before takes over again, with the messages held meanwhile.
  void done();

  // What a launch without a display is told, for a program called `program`, from the values of
  // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM (null when unset).
  static QString failureText(const QString& program, const QString& display, const QString& waylandDisplay,
                             const QString& platform);
};

}  // namespace zoetra
