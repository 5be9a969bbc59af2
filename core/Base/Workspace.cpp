// Revealing and opening files through the desktop's file manager and applications.
#include "Base/Workspace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace zoetra::Workspace {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

void openWithDesktop(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace

Actions& shared() {
  static Actions actions;
  return actions;
}

void reveal(const QUrl& url) {
  if (const Action& action = shared().reveal) {
    action(url);
    return;
  }
  revealOn(QDBusConnection::sessionBus(), url, openWithDesktop);
}

void open(const QUrl& url) {
  if (const Action& action = shared().open) {
    action(url);
    return;
  }
  openWithDesktop(url);
}

QUrl containingFolder(const QUrl& url) {
  return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
}

void revealOn(const QDBusConnection& bus, const QUrl& url, Action openFolder) {
  const QUrl folder = containingFolder(url);
  if (!bus.isConnected()) {
    if (openFolder) openFolder(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("ShowItems"));
  call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
  // Asynchronous: a file manager that is slow to start must not hold the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder, openFolder = std::move(openFolder)](QDBusPendingCallWatcher* finished) {
                     if (finished->isError() && openFolder) openFolder(folder);
                     finished->deleteLater();
                   });
}

}  // namespace zoetra::Workspace
