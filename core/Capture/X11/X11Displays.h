// The X server's monitors (RandR 1.5) and how a QScreen maps to one of them.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class QScreen;

namespace zoetra {

class X11Connection;

// One monitor. `id` is the id of its first output: stable while the output stays connected, and
// looked up again at every start of a recording. A server without RandR 1.5 monitors has one
// display, id 0, covering the screen.
struct X11Display {
  uint32_t id = 0;
  QString name;             // the monitor's name
  QStringList outputNames;  // the names of its outputs
  QRect geometry;           // root coordinates, pixels
  bool primary = false;

  friend bool operator==(const X11Display&, const X11Display&) = default;
};

namespace X11Displays {

// The active monitors, in the server's order. Throws std::system_error when the server fails.
std::vector<X11Display> list(X11Connection& x);

// The monitor with `id`; nothing when none has it (disconnected since).
std::optional<X11Display> find(X11Connection& x, uint32_t id);

// The display a screen shows: by name (the monitor's or one of its outputs', whichever the
// platform reports), else the one whose geometry equals `nativeGeometry`.
std::optional<uint32_t> idFor(const std::vector<X11Display>& displays, const QString& screenName,
                              const QRect& nativeGeometry);
// The same for a QScreen, asking the server; nothing when there is no X server or no match.
std::optional<uint32_t> idFor(const QScreen* screen);

}  // namespace X11Displays

}  // namespace zoetra
