// WindowSnapshot: one application window with what floats over it, as a PNG, and a JSON sidecar
// of its scroll areas and the visible windows: the automation harness's window snapshot.
#pragma once

#include <QImage>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>

#include "Base/Environment.h"

class QWidget;
class QWindow;

namespace zoetra {

// The window a snapshot captures, by the first rule that finds one: a visible window whose title
// contains ZOETRA_SNAPSHOT_WINDOW (any case); under ZOETRA_CAPTURE_WINDOW the visible window titled
// exactly "New Recording"; the first visible document window in window order; the focus window.
// Nothing when no rule finds one. Main thread.
QWindow* snapshotWindow(const Environment& environment);

// `window` as drawn now at its device pixel ratio, with the visible tooltip and popup windows drawn
// over it in window order and then the modal dialog it has open; each at its place relative to the
// window. A null image when the window draws nothing.
QImage composeSnapshot(QWidget& window);

// The sidecar: "captured" the title, "scroll_views" one entry per scroll area with a widget inside
// `content` (hidden ones too), a view before the views inside it; "visible_windows" each visible
// window as "title (Class)".
nlohmann::json snapshotSidecar(QWidget& content, const QString& title);

// Writes the PNG at `url` and the sidecar at its path + ".json", both atomically, then calls
// `quit` unless ZOETRA_SNAPSHOT_QUIT is exactly "0". Without a window, a widget of it or a picture
// nothing is written and `quit` is called whatever that variable says; a file that cannot be
// written is left out and the rest goes on.
void writeSnapshot(const QUrl& url, const Environment& environment, const std::function<void()>& quit);

// Makes writeSnapshot the harness's snapshot writer, and names a widget's window by its widget's
// class in the harness's window lists.
void installWindowSnapshots();

}  // namespace zoetra
