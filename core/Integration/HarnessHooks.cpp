// The harness hooks: the activation flag, the number rule, and the slots the widget layer fills.
#include "Integration/HarnessHooks.h"

#include <QGuiApplication>
#include <charconv>
#include <cmath>

#include "Base/WindowTitle.h"

namespace zoetra::ZoetraEvidenceHarness {

// Decides from the environment whether a run is automated, parses numbers strictly, lists the
// application's windows, and holds the slots through which other code plugs in its behaviour. Each
// slot is a function-local static handed out by reference, so installing means assigning to it.
// Only the window namer starts with a working default; the others start empty.
bool isActive(const Environment& environment) {
  for (const char* key : {"ZOETRA_DATA_ROOT", "ZOETRA_MEASURE", "ZOETRA_OPEN"}) {
    if (environment.contains(QString::fromLatin1(key))) return true;
  }
  return false;
}

bool isActive() {
  static const bool active = isActive(processEnvironment());
  return active;
}

std::optional<double> decimal(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const char* first = bytes.constData();
  const char* last = first + bytes.size();
  // from_chars takes no sign of its own for "+"; one plus before a digit or point is still a number.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
  if (first == last) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // The end check refuses trailing text, so "1.5s" is no number, and an overflowing one fails with
  // a range error. "inf" still passes here; finiteDecimal() turns it away.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

std::optional<double> finiteDecimal(const QString& text) {
  const std::optional<double> value = decimal(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Test the slot before calling it: an empty std::function throws when called.
SnapshotWriter& snapshotWriter() {
  static SnapshotWriter writer;
  return writer;
}

QString unqualifiedClassName(const QObject& object) {
  const QString name = QString::fromLatin1(object.metaObject()->className());
  const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
  // For "zoetra::ui::Editor" the last "::" is at 10, so the name starts at 12: "Editor".
  return colons < 0 ? name : name.mid(colons + 2);
}

WindowNamer& windowNamer() {
  static WindowNamer namer = [](QWindow* window) { return unqualifiedClassName(*window); };
  return namer;
}

std::vector<ApplicationWindow> applicationWindows() {
  std::vector<ApplicationWindow> windows;
  const WindowNamer& namer = windowNamer();
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    ApplicationWindow entry;
    entry.window = window;
    entry.title = WindowTitle::titleOf(*window);
    // A minimised window can still count as visible in Qt, so its state is tested too.
    entry.visible = window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
    // The slot can be assigned an empty function, hence the fallback.
    entry.className = namer ? namer(window) : unqualifiedClassName(*window);
    windows.push_back(std::move(entry));
  }
  return windows;
}

SettingsOpener& settingsOpener() {
  static SettingsOpener opener;
  return opener;
}

CaptureWindowOpener& captureWindowOpener() {
  static CaptureWindowOpener opener;
  return opener;
}

CaptureWindowCloser& captureWindowCloser() {
  static CaptureWindowCloser closer;
  return closer;
}

}  // namespace zoetra::ZoetraEvidenceHarness
