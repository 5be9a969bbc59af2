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

#include "Base/Environment.h"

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

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // A ZOETRA_ variable marks an automation run, which keeps a process of its own: it neither hands
  // off nor serves. ZOETRA_DATA_ROOT and ZOETRA_DEFAULTS_SUITE do not: they choose a profile.
  static bool isAutomationRun(const Environment& environment);
  // The bus name (and the base of the socket's name) of the instance this environment's launches
  // share: the bundle identifier, followed for a profile of its own (ZOETRA_DATA_ROOT,
  // ZOETRA_DEFAULTS_SUITE) by a tag of it.
  static QString instanceName(const Environment& environment);

  // Becomes the serving process, or hands `files` (absolute file URLs; none asks the running
  // process to come forward) to the one that serves. Blocks for the hand-off's answer, which a
  // running process gives from its event loop.
  Role claim(const QList<QUrl>& files);

 signals:
  // A later launch asked to open files, in the order it was given them.
  void openRequested(const QList<QUrl>& files);
  // A later launch had no files.
  void activateRequested();

 private:
  class BusAdaptor;
  friend class BusAdaptor;

  enum class HandOff { taken, unanswered, nobody };

  Role claimOnBus(const QList<QUrl>& files);
  Role claimOnSocket(const QList<QUrl>& files);
  HandOff handOverSocket(const QString& path, const QList<QUrl>& files);
  // In the runtime folder (else the temporary folder), one per bundle, user and display. None when
  // that folder is not this user's alone: its sockets may be anyone's.
  std::optional<QString> socketPath() const;
  void readRequest(QLocalSocket& socket, QByteArray& buffer);
  void deliver(const QList<QUrl>& files);

  std::unique_ptr<QLocalServer> server_;
  bool onBus_ = false;
};

}  // namespace zoetra
