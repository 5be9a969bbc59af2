// Workspace: showing a file in the desktop's file manager and opening it with its application.
#pragma once

#include <QDBusConnection>
#include <QUrl>
#include <functional>

namespace zoetra::Workspace {

// Runs on the main thread, maybe later, when nothing on the desktop could do what was asked: no file
// manager shows the file, or nothing launches it.
using Failed = std::function<void()>;
using Action = std::function<void(const QUrl& url, const Failed& failed)>;

// The process's two actions; tests replace them to record what views ask for. Main thread only.
struct Actions {
  Action reveal;  // empty: revealOn the session bus, else the folder handed to the desktop
  Action open;    // empty: QDesktopServices::openUrl, which fails where the desktop has no launcher
};
Actions& shared();

// Through the process's actions; `failed` may be empty.
void reveal(const QUrl& url, const Failed& failed = {});
void open(const QUrl& url, const Failed& failed = {});

// Asks the file manager on `bus` (org.freedesktop.FileManager1.ShowItems with the file's URI) to show
// and select the file; when the bus is not connected or the call fails, `openFolder` gets the file's
// containing folder. Does not wait: the answer comes back on the event loop.
void revealOn(const QDBusConnection& bus, const QUrl& url,
              std::function<void(const QUrl& folder)> openFolder);

// The folder that holds `url` (a file URL), as a file URL.
QUrl containingFolder(const QUrl& url);

}  // namespace zoetra::Workspace
