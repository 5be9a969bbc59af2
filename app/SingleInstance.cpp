// The one running instance: its bus name and socket, and the hand-off of a later launch.
#include "SingleInstance.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "Base/FolderOps.h"
#include "Base/ZoetraPaths.h"

namespace zoetra {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "com.virovadivirur.zoetra.app")

constexpr char applicationInterface[] = "org.freedesktop.Application";
// A request larger than this is not a launch's: the connection is dropped unread.
constexpr qint64 requestLimit = 1 << 20;
// A running process answers a later launch from its event loop; one that does not within this bound
// is stuck, and the launch goes on as a process of its own rather than vanish or keep the person
// waiting.
constexpr int handOffTimeoutMs = 5000;
// Without a private folder for a hand-off file (below), the running process takes a request only
// this long after it was sent, well within the launch's wait: a request it meets later was given
// up, and the launch that sent it opens the files itself.
constexpr qint64 takeWithinMs = 4000;
// The request's deadline: in the platform data on the bus, as a first line on the socket.
constexpr char takeBeforeKey[] = "zoetra-take-before";
// A launch's request names a file of its own, made for it in the private folder: whoever removes
// that file has the files to open. The running process removes it before it takes them, the launch
// once it stops waiting, so exactly one of the two opens them however late an answer comes.
constexpr char handOffKey[] = "zoetra-hand-off";
constexpr char handOffPrefix[] = "zoetra-hand-off-";

// Milliseconds of the monotonic clock, which all processes of the machine share.
qint64 monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A request without a deadline (a desktop launcher's) is always taken.
bool givenUp(const std::optional<qint64>& takeBefore) {
  if (takeBefore && monotonicMs() >= *takeBefore) {
    qCWarning(lcInstance) << "a later launch's request came after that launch stopped waiting, which then "
                             "opened its files itself";
    return true;
  }
  return false;
}

std::optional<qint64> takeBefore(const QVariantMap& platformData) {
  const auto at = platformData.constFind(QLatin1String(takeBeforeKey));
  if (at == platformData.constEnd()) return std::nullopt;
  bool number = false;
  const qint64 value = at->toLongLong(&number);
  return number ? std::optional(value) : std::nullopt;
}

// The variables that choose whose data and settings a launch uses: launches of one profile meet,
// launches of different profiles never do. Every other ZOETRA_ variable drives an automation run.
constexpr const char* profileVariables[] = {"ZOETRA_DATA_ROOT", "ZOETRA_DEFAULTS_SUITE"};

bool isProfileVariable(const QString& name) {
  return std::any_of(std::begin(profileVariables), std::end(profileVariables),
                     [&](const char* variable) { return name == QLatin1String(variable); });
}

QString busName() {
  static const QString name = SingleInstance::instanceName(processEnvironment());
  return name;
}

QString objectPath(const QString& name) {
  return QLatin1Char('/') + QString(name).replace(QLatin1Char('.'), QLatin1Char('/'));
}

QStringList uriStrings(const QList<QUrl>& files) {
  QStringList uris;
  for (const QUrl& file : files) uris << QString::fromUtf8(file.toEncoded());
  return uris;
}

// Only local files are opened; anything else a peer sends is dropped.
QList<QUrl> localFiles(const QStringList& uris) {
  QList<QUrl> files;
  for (const QString& uri : uris) {
    const QUrl url(uri, QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile() && QFileInfo(url.toLocalFile()).isAbsolute()) files << url;
  }
  return files;
}

// The folder for this user's hand-off files and socket: the runtime folder, else one of the user's
// own in the temporary folder. None when it is not this user's alone: anything in it may be anyone's.
std::optional<QString> privateFolder() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) {
    // The temporary folder is shared by every user: a folder of the user's own keeps others out,
    // but only one made by this user; another user may have made it first, under this name.
    folder = QDir(QDir::tempPath()).filePath(QStringLiteral("zoetra-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
  }
  // Only this user can have made what a private folder holds.
  if (!folders::isPrivateFolder(folder)) return std::nullopt;
  return folder;
}

// A hand-off file for one request; none when there is no private folder to make it in.
std::optional<QString> makeHandOffFile() {
  const std::optional<QString> folder = privateFolder();
  if (!folder) return std::nullopt;
  QByteArray path = QFile::encodeName(QDir(*folder).filePath(QLatin1String(handOffPrefix))) + "XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return QFile::decodeName(path);
}

// The running process's side: takes the request by removing its hand-off file. Only a file of the
// hand-off's name, this user's, in a folder of this user's alone, is ever removed.
bool takeHandOff(const QString& path) {
  const QFileInfo info(path);
  struct stat file {};
  const QByteArray native = QFile::encodeName(path);
  const bool valid = info.isAbsolute() && info.fileName().startsWith(QLatin1String(handOffPrefix)) &&
                     folders::isPrivateFolder(info.path()) && ::lstat(native.constData(), &file) == 0 &&
                     S_ISREG(file.st_mode) && file.st_uid == ::getuid();
  if (valid && ::unlink(native.constData()) == 0) return true;
  qCWarning(lcInstance) << "a later launch's request came after that launch stopped waiting, which then "
                           "opened its files itself";
  return false;
}

// The launch's side, once it stops waiting: whether the running process took the request. A file
// still there was not taken, and removing it keeps the running process from taking it later; a
// running process that knows no hand-off files (an earlier version) and answered took it.
bool handedOff(const QString& path, bool answered) {
  if (::unlink(QFile::encodeName(path).constData()) != 0) return errno == ENOENT;
  return answered;
}

bool sessionBusConfigured() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  // The systemd user bus, which libdbus finds without the variable.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

}  // namespace

// The freedesktop Application interface on the serving process's object.
class SingleInstance::BusAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit BusAdaptor(SingleInstance* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

 public slots:
  void Activate(const QVariantMap& platformData) {
    if (taken(platformData)) owner_->deliver({});
  }
  void Open(const QStringList& uris, const QVariantMap& platformData) {
    if (taken(platformData)) owner_->deliver(localFiles(uris));
  }
  void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData) {
    // No actions are exported; a launcher that asks for one gets the application forward.
    (void)name;
    (void)parameter;
    (void)platformData;
    owner_->deliver({});
  }

 private:
  static bool taken(const QVariantMap& platformData) {
    const auto handOff = platformData.constFind(QLatin1String(handOffKey));
    if (handOff != platformData.constEnd()) return takeHandOff(handOff->toString());
    return !givenUp(takeBefore(platformData));
  }

  SingleInstance* owner_;
};

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
  if (onBus_) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath(busName()));
    bus.unregisterService(busName());
  }
}

bool SingleInstance::isAutomationRun(const Environment& environment) {
  return std::any_of(environment.begin(), environment.end(), [](const auto& entry) {
    return entry.first.startsWith(QLatin1String("ZOETRA_")) && !isProfileVariable(entry.first);
  });
}

QString SingleInstance::instanceName(const Environment& environment) {
  const QString base = QString::fromLatin1(ZoetraPaths::bundleIdentifier);
  const QString root = environmentValue(environment, QLatin1String(profileVariables[0]));
  const QString suite = environmentValue(environment, QLatin1String(profileVariables[1]));
  if (root.isEmpty() && suite.isEmpty()) return base;
  // A relative data root is relative to the launch's own folder.
  QByteArray profile = root.isEmpty() ? QByteArray() : QFileInfo(root).absoluteFilePath().toUtf8();
  profile += '\0' + suite.toUtf8();
  // A bus name's element is letters, digits and "_", not starting with a digit.
  return base + QStringLiteral(".p") +
         QString::fromLatin1(QCryptographicHash::hash(profile, QCryptographicHash::Sha256).toHex().left(16));
}

std::optional<QString> SingleInstance::socketPath() const {
  const std::optional<QString> folder = privateFolder();
  if (!folder) {
    qCWarning(lcInstance).noquote()
        << "the runtime folder is not this user's alone: this launch runs on its own";
    return std::nullopt;
  }
  QString display = qEnvironmentVariable("DISPLAY");
  if (display.isEmpty()) display = qEnvironmentVariable("WAYLAND_DISPLAY");
  display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  return QDir(*folder).filePath(
      QStringLiteral("%1-%2-%3.socket").arg(busName()).arg(::getuid()).arg(display));
}

SingleInstance::Role SingleInstance::claim(const QList<QUrl>& files) {
  if (sessionBusConfigured() && QDBusConnection::sessionBus().isConnected()) return claimOnBus(files);
  return claimOnSocket(files);
}

SingleInstance::Role SingleInstance::claimOnBus(const QList<QUrl>& files) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.interface()) return claimOnSocket(files);
  const QString path = objectPath(busName());
  // Two tries: a process that serves may end between our failed claim and our call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(busName(), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
      new BusAdaptor(this);
      if (!bus.registerObject(path, this)) {
        qCWarning(lcInstance) << "the application object could not be put on the session bus:"
                              << bus.lastError();
      }
      onBus_ = true;
      return Role::primary;
    }
    QDBusMessage call =
        files.isEmpty() ? QDBusMessage::createMethodCall(busName(), path, QLatin1String(applicationInterface),
                                                         QStringLiteral("Activate"))
                        : QDBusMessage::createMethodCall(busName(), path, QLatin1String(applicationInterface),
                                                         QStringLiteral("Open"));
    const std::optional<QString> handOff = makeHandOffFile();
    const QVariantMap platformData =
        handOff ? QVariantMap{{QLatin1String(handOffKey), *handOff}}
                : QVariantMap{{QLatin1String(takeBeforeKey), monotonicMs() + takeWithinMs}};
    if (files.isEmpty()) {
      call << platformData;
    } else {
      call << uriStrings(files) << platformData;
    }
    const QDBusMessage answer = bus.call(call, QDBus::Block, handOffTimeoutMs);
    const bool answered = answer.type() == QDBusMessage::ReplyMessage;
    if (handOff ? handedOff(*handOff, answered) : answered) return Role::handedOff;
    qCWarning(lcInstance) << "the running Zoetra did not take the launch:" << answer.errorMessage();
    // Only a name that lost its owner meanwhile is worth a second claim; a process that holds it
    // without answering would keep this launch waiting again.
    if (answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
        answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
      return Role::primary;
  }
  return Role::primary;
}

SingleInstance::Role SingleInstance::claimOnSocket(const QList<QUrl>& files) {
  const std::optional<QString> found = socketPath();
  if (!found) return Role::primary;
  const QString& path = *found;
  // The hand-off is tried first: listening would take the path over from a process that serves it.
  switch (handOverSocket(path, files)) {
    case HandOff::taken:
      return Role::handedOff;
    case HandOff::unanswered:
      // A process listens but does not answer: it keeps its socket, this one runs alone.
      qCWarning(lcInstance) << "the running Zoetra did not take the launch";
      return Role::primary;
    case HandOff::nobody:
      // Nothing, or a socket left behind by a process that crashed.
      QLocalServer::removeServer(path);
      break;
  }
  auto server = std::make_unique<QLocalServer>();
  if (!server->listen(path)) {
    qCWarning(lcInstance) << "no other launch can reach this process:" << server->errorString();
    return Role::primary;
  }
  connect(server.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QLocalSocket::readyRead, this,
              [this, socket, buffer] { readRequest(*socket, *buffer); });
    }
  });
  server_ = std::move(server);
  return Role::primary;
}

SingleInstance::HandOff SingleInstance::handOverSocket(const QString& path, const QList<QUrl>& files) {
  // One bound for the whole exchange: a hung process's socket still takes the connection and the
  // bytes (the kernel queues them), and only the answer never comes.
  const QDeadlineTimer deadline(handOffTimeoutMs);
  const auto left = [&deadline] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)); };
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(left())) return HandOff::nobody;
  // The socket is in the private folder, so the hand-off file can always be made beside it.
  const std::optional<QString> handOff = makeHandOffFile();
  QByteArray request =
      handOff ? QByteArray(handOffKey) + ' ' + QFile::encodeName(*handOff) + '\n'
              : QByteArray(takeBeforeKey) + ' ' + QByteArray::number(monotonicMs() + takeWithinMs) + '\n';
  for (const QString& uri : uriStrings(files)) request += uri.toUtf8() + '\n';
  request += '\n';
  const auto outcome = [&handOff](bool answered) {
    if (handOff) answered = handedOff(*handOff, answered);
    return answered ? HandOff::taken : HandOff::unanswered;
  };
  socket.write(request);
  if (!socket.waitForBytesWritten(left())) return outcome(false);
  QByteArray answer;
  while (!answer.contains('\n')) {
    if (!socket.waitForReadyRead(left())) return outcome(false);
    answer += socket.readAll();
  }
  return outcome(answer.startsWith("ok\n"));
}

void SingleInstance::readRequest(QLocalSocket& socket, QByteArray& buffer) {
  buffer += socket.readAll();
  if (buffer.size() > requestLimit) {
    socket.abort();
    return;
  }
  // The request ends with an empty line: a line feed at its start or after another.
  if (!buffer.startsWith('\n') && !buffer.contains("\n\n")) return;
  QStringList uris;
  std::optional<qint64> deadline;
  std::optional<QString> handOff;
  const QByteArray deadlinePrefix = QByteArray(takeBeforeKey) + ' ';
  const QByteArray handOffPrefixLine = QByteArray(handOffKey) + ' ';
  for (const QByteArray& line : buffer.split('\n')) {
    if (line.isEmpty()) break;
    if (line.startsWith(deadlinePrefix)) {
      bool number = false;
      const qint64 value = line.mid(deadlinePrefix.size()).toLongLong(&number);
      if (number) deadline = value;
      continue;
    }
    if (line.startsWith(handOffPrefixLine)) {
      handOff = QFile::decodeName(line.mid(handOffPrefixLine.size()));
      continue;
    }
    uris << QString::fromUtf8(line);
  }
  buffer.clear();
  if (handOff ? !takeHandOff(*handOff) : givenUp(deadline)) {
    socket.abort();
    return;
  }
  socket.write("ok\n");
  socket.flush();
  socket.disconnectFromServer();
  deliver(localFiles(uris));
}

void SingleInstance::deliver(const QList<QUrl>& files) {
  if (files.isEmpty()) {
    emit activateRequested();
  } else {
    emit openRequested(files);
  }
}

}  // namespace zoetra

#include "SingleInstance.moc"
