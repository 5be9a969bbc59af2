// Workspace: showing a file in the desktop's file manager and opening it with its application.
#pragma once

#include <QDBusConnection>
#include <QUrl>
#include <functional>

namespace zoetra::Workspace {

using Action = std::function<void(const QUrl& url)>;

// The process's two actions; tests replace them to record what views ask for. Main thread only.
struct Actions {
  Action reveal;  // empty: revealOn the session bus
  Action open;    // empty: QDesktopServices::openUrl
};
Actions& shared();

// Through the process's actions.
void reveal(const QUrl& url);
void open(const QUrl& url);

// Asks the file manager on `bus` (org.freedesktop.FileManager1.ShowItems with the file's URI) to show
// and select the file; when the bus is not connected or the call fails, `openFolder` gets the file's
// containing folder. Does not wait: the answer comes back on the event loop.
void revealOn(const QDBusConnection& bus, const QUrl& url, Action openFolder);

// The folder that holds `url` (a file URL), as a file URL.
QUrl containingFolder(const QUrl& url);

}  // namespace zoetra::Workspace
