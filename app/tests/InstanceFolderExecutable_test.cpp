// Which running process a person's launch of the zoetra executable hands its file to, on a real X
// server without a session bus: never to a socket in a folder another user could have made, and to
// the process of its own profile when the data root is set. Skips without DISPLAY.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <vector>

#include "XServerKit.h"

namespace zoetra {
namespace {

using testing::waitForX;

constexpr int hangBoundMs = 60000;

bool showsWindow(qint64 pid, const QString& name) { return !testing::windowsOf(pid, name).isEmpty(); }

// A listening socket where a launch looks for the running process, as another user would leave it.
class Listener {
 public:
  explicit Listener(const QString& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(),
                std::min<size_t>(native.size(), sizeof address.sun_path - 1));
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
  }
  ~Listener() { ::close(fd_); }
  bool bound() const { return bound_; }
  // Whether a launch has connected (queued, not yet taken).
  bool reached() const {
    pollfd waiting{fd_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

class InstanceFolderExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
    // A person's launch: no automation variable, no bus, no runtime folder; the splash and the
    // welcome tour turned off in the settings, as after a first run.
    environment = testing::ownHomeEnvironment(home.path());
    for (const QString& name : environment.keys()) {
      if (name.startsWith("ZOETRA_")) environment.remove(name);
    }
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", temporary.path());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    ASSERT_NO_FATAL_FAILURE(testing::writeReturningPersonSettings(home.path()));
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 120));
    ASSERT_TRUE(picture.save(home.filePath("still.png")));
  }

  void TearDown() override {
    for (QProcess* process : {&first, &second}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
  }

  void launch(QProcess& process, const QStringList& arguments, const QProcessEnvironment& with) {
    process.setProcessEnvironment(with);
    process.setWorkingDirectory(home.path());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(ZT_ZOETRA_EXECUTABLE, arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  // The socket a launch of this user on this display looks for in `folder`.
  static QString socketIn(const QString& folder) {
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace(QRegularExpression("[^A-Za-z0-9._-]"), "_");
    return QDir(folder).filePath(
        QString("com.virovadivirur.zoetra-%1-%2.socket").arg(::getuid()).arg(display));
  }

  QTemporaryDir home;
  QTemporaryDir temporary;
  QProcessEnvironment environment;
  QProcess first;
  QProcess second;
};

// With no bus and no runtime folder the socket lies in $TMPDIR/zoetra-<uid>, a name anyone can take
// first. A folder that is not this user's alone is refused: the launch opens its file itself.
TEST_F(InstanceFolderExecutable, ASocketFolderNotTheUsersAloneIsNeverUsed) {
  const QString folder = QDir(temporary.path()).filePath(QString("zoetra-%1").arg(::getuid()));
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  std::vector<Case> cases = {
      {"open to everyone",
       [&] {
         ASSERT_TRUE(QDir().mkpath(folder));
         ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
       }},
      {"a link to a private folder",
       [&] {
         const QString elsewhere = QDir(temporary.path()).filePath("elsewhere");
         ASSERT_TRUE(QDir().mkpath(elsewhere));
         ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
         ASSERT_TRUE(QFile::link(elsewhere, folder));
       }},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another user's", [&] {
                       ASSERT_TRUE(QDir().mkpath(folder));
                       ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
                       ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(c.make());
    const Listener listener(socketIn(folder));
    ASSERT_TRUE(listener.bound());
    launch(first, {"still.png"}, environment);
    EXPECT_TRUE(waitForX([&] { return showsWindow(first.processId(), "still"); }, hangBoundMs))
        << "the file's window, in the launch itself";
    EXPECT_FALSE(listener.reached()) << "the launch knocked at a socket that may be anyone's";
    first.kill();
    first.waitForFinished(10000);
    QFile::remove(folder);
    QDir(folder).removeRecursively();
  }
}

// A person's portable profile (the data root set) is no automation run: its second launch hands its
// file to the first; a launch of another profile keeps to itself.
TEST_F(InstanceFolderExecutable, LaunchesOfOneProfileHandOffToEachOther) {
  QTemporaryDir runtime;
  environment.insert("XDG_RUNTIME_DIR", runtime.path());
  QProcessEnvironment portable = environment;
  portable.insert("ZOETRA_DATA_ROOT", home.filePath("portable"));
  launch(first, {}, portable);
  ASSERT_TRUE(waitForX([&] { return showsWindow(first.processId(), "Zoetra"); }, hangBoundMs));

  launch(second, {"still.png"}, portable);
  ASSERT_TRUE(second.waitForFinished(hangBoundMs)) << "the second launch of the profile kept running";
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(waitForX([&] { return showsWindow(first.processId(), "still"); }, hangBoundMs));

  QProcessEnvironment other = environment;
  other.insert("ZOETRA_DATA_ROOT", home.filePath("other"));
  launch(second, {}, other);
  EXPECT_TRUE(waitForX([&] { return showsWindow(second.processId(), "Zoetra"); }, hangBoundMs))
      << "a start window of its own";
  EXPECT_EQ(second.state(), QProcess::Running);
}

}  // namespace
}  // namespace zoetra
