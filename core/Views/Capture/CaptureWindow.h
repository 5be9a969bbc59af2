// CaptureWindow: the one "New Recording" window, opened with a source and closed by its rule.
#pragma once

#include <QWidget>

#include "Capture/CaptureSource.h"

namespace zoetra {

class CaptureCoordinator;
class CaptureSourcePicker;

// Main thread only.
namespace CaptureWindow {

// Opens the window on `source`, or brings the open one forward with the source it shows.
void show(CaptureSource source);
// Closes the open window, if any, by its closing rule.
void close();
// The open window, or none.
QWidget* window();
// Its content, or none.
CaptureSourcePicker* picker();

// The coordinator the window and the area selector drive; none restores the process's own.
void useCoordinator(CaptureCoordinator* coordinator);
CaptureCoordinator& coordinator();

// Lets the harness (ZOETRA_CAPTURE_WINDOW: a source's raw value opens the window, any other text
// nothing) and the welcome view's record buttons open the window, and the harness's camera check
// close it.
void installOpeners();

}  // namespace CaptureWindow
}  // namespace zoetra
