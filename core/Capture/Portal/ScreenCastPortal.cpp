// The screen-sharing portal's conversation: session, chooser, start and the PipeWire remote.
#include "Capture/Portal/ScreenCastPortal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QGuiApplication>
#include <atomic>
#include <utility>

#include "Capture/CaptureError.h"
#include "Capture/Portal/PortalResponse.h"

namespace zoetra {

namespace {

// The coroutines below build their argument lists before they await: gcc 12 cannot compile a braced
// list inside an awaited call ("array used as initializer").
const QString kDesktop = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Source types and cursor modes are bits, to be masked against what the portal says it offers; the
// persist mode is a plain value.
constexpr uint kMonitor = 1, kWindow = 2;
constexpr uint kCursorHidden = 1, kCursorEmbedded = 2;
constexpr uint kPersistUntilRevoked = 2;

CaptureError portalFailed(const QString& what) {
  return CaptureError::failed(QStringLiteral("the desktop's screen sharing did not answer (%1).").arg(what));
}

// Tokens name request and session objects; unique within this connection is enough.
QString nextToken(const char* kind) {
  // One counter serves both kinds of token. The first open() takes its session token before its
  // request token, so they are zoetra_session1 and zoetra_request2.
  static std::atomic<int> counter{0};
  return QStringLiteral("zoetra_%1%2").arg(QLatin1String(kind)).arg(++counter);
}

// Sends one message and resumes with its reply, turning a D-Bus error into a CaptureError. The -1
// is Qt's default timeout, which suits these calls because a long wait for a person happens on the
// Response signal, not on the reply. The parameters are taken by value so that the coroutine holds
// its own copies while suspended.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message) {
  QDBusPendingCallWatcher watcher(bus.asyncCall(message, -1));
  // A call that has already finished is not awaited, since its signal might not come again.
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  QDBusMessage reply = watcher.reply();
  if (reply.type() == QDBusMessage::ErrorMessage) throw portalFailed(reply.errorMessage());
  co_return reply;
}

// Reads one property of the screen-sharing interface as a number. A reply without arguments gives
// 0, which open() takes as no portal when it asks for the version, and as no restriction when it
// asks for the source types.
QCoro::Task<uint> property(QDBusConnection bus, QString name) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kDesktop, kDesktopPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get.setArguments({kScreenCast, name});
  QCoro::Task<QDBusMessage> getting = call(bus, get);
  const QDBusMessage reply = co_await std::move(getting);
  if (reply.arguments().isEmpty()) co_return 0u;
  // Get wraps the value in a D-Bus variant, so it is unwrapped once before the conversion.
  co_return reply.arguments().front().value<QDBusVariant>().variant().toUInt();
}

// Calls a method that answers through a request object, and waits for the answer: a person may
// take as long as they like over the chooser.
QCoro::Task<QVariantMap> request(QDBusConnection bus, QString method, QVariantList arguments,
                                 QVariantMap options) {
  const QString token = nextToken("request");
  options.insert(QStringLiteral("handle_token"), token);
  // The portal derives the request's path from the caller's unique name, without its colon and
  // with dots as underscores: ":1.42" with token zoetra_request2 gives
  // ".../request/1_42/zoetra_request2". Knowing the path beforehand is what allows listening
  // before the call is made.
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
  const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
  const QString response = QStringLiteral("Response");
  // The answer lives in the coroutine's frame, so its address stays valid for the signal
  // connection across every wait below.
  PortalResponse answer;
  const auto listen = [&](const QString& at) {
    return bus.connect(kDesktop, at, requestInterface, response, &answer, SLOT(take(uint, QVariantMap)));
  };
  if (!listen(path)) throw portalFailed(bus.lastError().message());

  QDBusMessage message = QDBusMessage::createMethodCall(kDesktop, kDesktopPath, kScreenCast, method);
  // The portal's methods take their options last, after the arguments particular to each method.
  arguments.append(options);
  message.setArguments(arguments);
  QCoro::Task<QDBusMessage> calling = call(bus, message);
  const QDBusMessage reply = co_await std::move(calling);
  const QString handle =
      reply.arguments().isEmpty() ? QString() : reply.arguments().front().value<QDBusObjectPath>().path();
  if (!handle.isEmpty() && handle != path) {
    // A portal older than handle tokens names its own request object.
    bus.disconnect(kDesktop, path, requestInterface, response, &answer, SLOT(take(uint, QVariantMap)));
    // The path is replaced too, so that the disconnect after the answer names the object really
    // listened to.
    path = handle;
    listen(path);
  }
  // The answer may have arrived while the reply was awaited. Nothing suspends between this check
  // and the wait, so on the main thread the signal cannot slip in between them.
  if (!answer.answered()) co_await qCoro(&answer, &PortalResponse::arrived);
  bus.disconnect(kDesktop, path, requestInterface, response, &answer, SLOT(take(uint, QVariantMap)));
  // A person's refusal gets an error of its own, so that callers can tell it from a portal that
  // failed.
  if (answer.code() == 1) throw CaptureError::notShared();
  if (answer.code() != 0)
    throw portalFailed(QStringLiteral("%1 ended with %2").arg(method).arg(answer.code()));
  co_return answer.results();
}

// Reads a D-Bus structure of two integers, which Qt leaves packed in a QDBusArgument when it is
// nested in a property map. A missing or differently typed value gives an invalid QSize.
// firstStream() reads positions with it as well.
QSize sizeOf(const QVariant& value) {
  if (!value.canConvert<QDBusArgument>()) return {};
  const auto argument = value.value<QDBusArgument>();
  int width = 0, height = 0;
  argument.beginStructure();
  argument >> width >> height;
  argument.endStructure();
  return {width, height};
}

// Unpacks the array of node and property map that Start returns and keeps the first entry. Throws
// when the value is no such array or the array is empty.
ScreenCastPortal::Stream firstStream(const QVariant& streams) {
  if (!streams.canConvert<QDBusArgument>()) throw portalFailed(QStringLiteral("no stream"));
  const auto argument = streams.value<QDBusArgument>();
  std::optional<ScreenCastPortal::Stream> first;
  argument.beginArray();
  while (!argument.atEnd()) {
    uint node = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> node >> properties;
    argument.endStructure();
    // Later entries are still read through, as reading is what moves the argument on to the end of
    // the array, but they are not kept.
    if (first) continue;
    ScreenCastPortal::Stream stream;
    stream.node = node;
    stream.size = sizeOf(properties.value(QStringLiteral("size")));
    const uint type = properties.value(QStringLiteral("source_type")).toUInt();
    stream.window = type == kWindow;
    // Only a monitor gets a position. The pair is read as a size and turned into a point, so width
    // 1920 and height 0 mean x 1920, y 0.
    if (type == kMonitor && properties.contains(QStringLiteral("position"))) {
      const QSize position = sizeOf(properties.value(QStringLiteral("position")));
      stream.position = QPoint(position.width(), position.height());
    }
    first = stream;
  }
  argument.endArray();
  if (!first) throw portalFailed(QStringLiteral("no stream"));
  return *first;
}

// Sent without waiting for a reply, so it can be used from a destructor and from a catch block,
// where a coroutine may not await.
void closeSession(const QString& session) {
  QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
      kDesktop, session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

}  // namespace

// Only the first answer counts. The fields are set before the signal, so whoever it wakes reads a
// complete answer.
void PortalResponse::take(uint code, const QVariantMap& results) {
  if (answered_) return;
  answered_ = true;
  code_ = code;
  results_ = results;
  emit arrived();
}

// The platform name covers a process that runs on Qt's Wayland plugin although the variable is
// empty or unset.
bool ScreenCastPortal::wanted() {
  // Every client of a Wayland session, an X11 one too, is given WAYLAND_DISPLAY.
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
  return QGuiApplication::platformName() == QLatin1String("wayland");
}

// Walks the portal's steps in the order it demands: create a session, select sources, start, then
// open the PipeWire remote. Each step needs the session handle from the first. The version read at
// the beginning decides which options may be sent.
QCoro::Task<std::unique_ptr<ScreenCastPortal>> ScreenCastPortal::open(Request ask) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) throw portalFailed(QStringLiteral("no session bus"));
  // Every call's task is made before it is awaited: gcc 12 destroys the temporaries of a co_await
  // expression (the copied connection, the method's name) once too often.
  QCoro::Task<uint> asking = property(bus, QStringLiteral("version"));
  const uint version = co_await std::move(asking);
  if (version == 0) throw portalFailed(QStringLiteral("no screen-sharing portal"));

  QVariantMap create;
  create.insert(QStringLiteral("session_handle_token"), nextToken("session"));
  QCoro::Task<QVariantMap> creating = request(bus, QStringLiteral("CreateSession"), QVariantList(), create);
  const QVariantMap created = co_await std::move(creating);
  const QString session = created.value(QStringLiteral("session_handle")).toString();
  if (session.isEmpty()) throw portalFailed(QStringLiteral("no session"));
  // From here on a failure must not leave the desktop sharing the screen.
  try {
    QCoro::Task<uint> askingTypes = property(bus, QStringLiteral("AvailableSourceTypes"));
    const uint types = co_await std::move(askingTypes);
    QVariantMap select;
    // With windows asked for, the mask is 1 | 2 = 3; a portal offering only monitors (1) reduces
    // it to 1. If nothing asked for is offered, the mask is 0 and monitors are requested anyway,
    // so an empty set is never sent.
    uint wantedTypes = kMonitor | (ask.windows ? kWindow : 0u);
    if (types != 0) wantedTypes &= types;
    select.insert(QStringLiteral("types"), wantedTypes ? wantedTypes : kMonitor);
    select.insert(QStringLiteral("multiple"), false);
    if (version >= 2) {
      QCoro::Task<uint> askingCursors = property(bus, QStringLiteral("AvailableCursorModes"));
      const uint cursors = co_await std::move(askingCursors);
      const uint cursor = ask.cursor ? kCursorEmbedded : kCursorHidden;
      // A cursor mode the portal does not offer is left out, which leaves the choice to the
      // portal's default.
      if (cursors & cursor) select.insert(QStringLiteral("cursor_mode"), cursor);
    }
    if (version >= 4) {
      // Asks the portal to remember the choice; a token from an earlier sharing lets it restore
      // that choice. The token returned by Start is handed on to the new object.
      select.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
      if (!ask.restoreToken.isEmpty()) select.insert(QStringLiteral("restore_token"), ask.restoreToken);
    }
    QVariantList onSession;
    onSession.append(QVariant::fromValue(QDBusObjectPath(session)));
    QCoro::Task<QVariantMap> selecting = request(bus, QStringLiteral("SelectSources"), onSession, select);
    co_await std::move(selecting);
    // No parent window to name.
    QVariantList startArguments = onSession;
    startArguments.append(QString());
    QCoro::Task<QVariantMap> starting = request(bus, QStringLiteral("Start"), startArguments, QVariantMap());
    const QVariantMap started = co_await std::move(starting);
    const Stream stream = firstStream(started.value(QStringLiteral("streams")));

    QDBusMessage openRemote = QDBusMessage::createMethodCall(kDesktop, kDesktopPath, kScreenCast,
                                                             QStringLiteral("OpenPipeWireRemote"));
    openRemote.setArguments({QVariant::fromValue(QDBusObjectPath(session)), QVariantMap()});
    QCoro::Task<QDBusMessage> opening = call(bus, openRemote);
    const QDBusMessage remote = co_await std::move(opening);
    const int fd = remote.arguments().isEmpty()
                       ? -1
                       : remote.arguments().front().value<QDBusUnixFileDescriptor>().fileDescriptor();
    // The message's descriptor closes with the message, so a duplicate is kept. It is closed on
    // exec, so child processes do not inherit it, and numbered 3 or higher, clear of the standard
    // streams.
    const int owned = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (owned < 0) throw portalFailed(QStringLiteral("no PipeWire remote"));
    co_return std::unique_ptr<ScreenCastPortal>(new ScreenCastPortal(
        session, stream, started.value(QStringLiteral("restore_token")).toString(), owned));
  } catch (...) {
    // Covers each step after the session was made, a cancelled chooser included; the error then
    // goes on to the caller unchanged.
    closeSession(session);
    throw;
  }
}

ScreenCastPortal::ScreenCastPortal(QString session, Stream stream, QString restoreToken, int remote)
    : session_(std::move(session)),
      stream_(stream),
      restoreToken_(std::move(restoreToken)),
      remote_(remote) {}

// Closes the remote only if nobody took it, then ends the session if close() has not done so
// already.
ScreenCastPortal::~ScreenCastPortal() {
  if (remote_ >= 0) ::close(remote_);
  close();
}

// Hands over ownership of the descriptor: the caller must close it or pass it on, as to a
// PipeWireStream, which owns it from then on. A second call returns -1.
int ScreenCastPortal::takeRemote() { return std::exchange(remote_, -1); }

// Ends the sharing once; later calls, the destructor's among them, do nothing. The remote's
// descriptor is left alone here.
void ScreenCastPortal::close() {
  if (std::exchange(closed_, true)) return;
  closeSession(session_);
}

}  // namespace zoetra

#include "moc_PortalResponse.cpp"
