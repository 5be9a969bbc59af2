// SingleInstance: one running Zoetra per user and display. A launch while one runs hands its files
// (or none) to it over the session bus, through the freedesktop Application interface under the
// bundle identifier's name, or over a local socket in the runtime folder when there is no bus.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "App/Shell/Environment.h"

class QLocalServer;
class QLocalSocket;

namespace zoetra {

// Main thread only; one per process, living as long as the application.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    primary,    // this process serves later launches (or, failing both channels, runs alone)
    handedOff,  // a running process took the request; this one should end with status 0
  };

  // Where the two channels live; empty fields take the process's own (for tests).
  struct Places {
    QString busName;       // [the bundle identifier]
    QString socketFolder;  // [XDG_RUNTIME_DIR, else the temporary folder]
    QString display;       // [DISPLAY, else WAYLAND_DISPLAY]
    bool useSessionBus = true;
  };

  explicit SingleInstance(Places places = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Any ZOETRA_ variable marks an automation run, which keeps a process of its own: it neither
  // hands off nor serves.
  static bool isAutomationRun(const Environment& environment);

  // Becomes the serving process, or hands `files` (absolute file URLs; none asks the running
  // process to come forward) to the one that serves. Blocks for the hand-off's answer, which a
  // running process gives from its event loop.
  Role claim(const QList<QUrl>& files);

  // The socket path this process serves, or would serve (for tests).
  QString socketPath() const;

 signals:
  // A later launch asked to open files, in the order it was given them.
  void openRequested(const QList<QUrl>& files);
  // A later launch had no files.
  void activateRequested();

 private:
  class BusAdaptor;
  friend class BusAdaptor;

  std::optional<Role> claimOnBus(const QList<QUrl>& files);
  Role claimOnSocket(const QList<QUrl>& files);
  bool handOverSocket(const QList<QUrl>& files);
  void readRequest(QLocalSocket& socket, QByteArray& buffer);
  void deliver(const QList<QUrl>& files);

  Places places_;
  std::unique_ptr<QLocalServer> server_;
  bool onBus_ = false;
};

}  // namespace zoetra
