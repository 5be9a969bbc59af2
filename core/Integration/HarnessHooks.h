// HarnessHooks: the automation harness's side that the widget layer fills and reads: whether a run
// is automated, its number rule, and the slots for snapshots, window names, settings and recording
// windows. The harness itself sits above the views and drives them only through these.
#pragma once

#include <QString>
#include <QUrl>
#include <QWindow>
#include <functional>
#include <optional>
#include <vector>

#include "Base/Environment.h"

// Every operation runs on the main thread.
namespace zoetra::ZoetraEvidenceHarness {

// True when the process environment names ZOETRA_DATA_ROOT, ZOETRA_MEASURE or ZOETRA_OPEN, even
// empty. Read once, on first use.
bool isActive();
bool isActive(const Environment& environment);

// A decimal number is the whole text as one floating-point number (no blanks around it).
std::optional<double> decimal(const QString& text);
// A decimal number that is finite: "inf", "nan" and overflowing texts count as no number. The steps
// read their numbers through this, so no infinite wait or length reaches a timer or a clock.
std::optional<double> finiteDecimal(const QString& text);

// Writes the snapshot of a window to `url` and its sidecar beside it, then calls `quit` unless the
// environment keeps the application running. The widget layer installs the real one; while none is
// installed a snapshot run just quits.
using SnapshotWriter =
    std::function<void(const QUrl& url, const Environment& environment, const std::function<void()>& quit)>;
SnapshotWriter& snapshotWriter();

// One top-level window of the application as the snapshot and the measurements list it.
struct ApplicationWindow {
  QWindow* window = nullptr;
  QString title;         // without a document's edited mark
  bool visible = false;  // shown and not minimised
  QString className;     // unqualified, as the namer gives it
};
// How a window's class is named; the default names the QWindow's own class. The widget layer names
// a widget's window by its widget's class.
using WindowNamer = std::function<QString(QWindow*)>;
// An object's class name without its namespaces.
QString unqualifiedClassName(const QObject& object);
WindowNamer& windowNamer();
// The application's top-level windows in the application's window order.
std::vector<ApplicationWindow> applicationWindows();

// Opens a settings window on the section a ZOETRA_SETTINGS value names (any other value: the first
// section). The widget layer installs it; while none is installed the request does nothing.
using SettingsOpener = std::function<void(const QString& value)>;
SettingsOpener& settingsOpener();

// Opens the New Recording window for a ZOETRA_CAPTURE_WINDOW value ("area", "picker", "camera"; any
// other value opens nothing). The widget layer installs it; while none is installed the request
// does nothing.
using CaptureWindowOpener = std::function<void(const QString& value)>;
CaptureWindowOpener& captureWindowOpener();

// Closes the open New Recording window and forgets it. The widget layer installs it; while none is
// installed the request does nothing.
using CaptureWindowCloser = std::function<void()>;
CaptureWindowCloser& captureWindowCloser();

}  // namespace zoetra::ZoetraEvidenceHarness
