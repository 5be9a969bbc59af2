// Revealing and opening files through the desktop's file manager and applications.
#include "Base/Workspace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace zoetra::Workspace {

namespace {

// Serves twice in revealOn: as the bus name to call and as the interface that holds ShowItems.
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

// Calls `failed` before returning, and only when openUrl reports false.
void openWithDesktop(const QUrl& url, const Failed& failed) {
  if (!QDesktopServices::openUrl(url) && failed) failed();
}

}  // namespace

Actions& shared() {
  static Actions actions;
  return actions;
}

void reveal(const QUrl& url, const Failed& failed) {
  // A replacement takes over the whole request, `failed` included; the bus is then not touched.
  if (const Action& action = shared().reveal) {
    action(url, failed);
    return;
  }
  // `failed` is captured by copy, since the answer may come after reveal has returned.
  revealOn(QDBusConnection::sessionBus(), url,
           [failed](const QUrl& folder) { openWithDesktop(folder, failed); });
}

void open(const QUrl& url, const Failed& failed) {
  if (const Action& action = shared().open) {
    action(url, failed);
    return;
  }
  openWithDesktop(url, failed);
}

QUrl containingFolder(const QUrl& url) {
  return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
}

void revealOn(const QDBusConnection& bus, const QUrl& url,
              std::function<void(const QUrl& folder)> openFolder) {
  const QUrl folder = containingFolder(url);
  // Here `openFolder` runs before revealOn returns; after a failed call it runs later, from the
  // event loop.
  if (!bus.isConnected()) {
    if (openFolder) openFolder(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("ShowItems"));
  // ShowItems takes a list, so a single file is wrapped in one; a space in its name travels as
  // %20.
  call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
  // Asynchronous: a file manager that is slow to start must not hold the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder, openFolder = std::move(openFolder)](QDBusPendingCallWatcher* finished) {
                     if (finished->isError() && openFolder) openFolder(folder);
                     // Deferred, because the watcher is still emitting the signal that runs this
                     // lambda.
                     finished->deleteLater();
                   });
}

}  // namespace zoetra::Workspace
