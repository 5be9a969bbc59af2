// The workspace: the process's replaceable actions, an opening that fails, and revealing a file
// through a stand-in file manager on a private message bus, or its folder when there is none.
#include "Base/Workspace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <memory>

#include "../Support/PrivateBus.h"

namespace zoetra {
namespace {

using testing::eventually;
using testing::PrivateBus;

// Takes ShowItems calls and records their URIs.
class StandInFileManager : public QDBusVirtualObject {
 public:
  std::vector<QStringList> shown;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems")
      return false;
    shown.push_back(message.arguments().value(0).toStringList());
    connection.send(message.createReply());
    return true;
  }
};

TEST(Workspace, ViewsReachTheProcesssActions) {
  std::vector<QString> calls;
  Workspace::shared() = {
      [&](const QUrl& url, const Workspace::Failed&) { calls.push_back("reveal " + url.toLocalFile()); },
      [&](const QUrl& url, const Workspace::Failed&) { calls.push_back("open " + url.toLocalFile()); }};
  Workspace::reveal(QUrl::fromLocalFile("/tmp/a.gif"));
  Workspace::open(QUrl::fromLocalFile("/tmp/b.gif"));
  Workspace::shared() = {};
  EXPECT_EQ(calls, (std::vector<QString>{"reveal /tmp/a.gif", "open /tmp/b.gif"}));
}

TEST(Workspace, OpeningWithNothingToLaunchItSaysSo) {
  // Without a GUI application the desktop's services cannot be reached, as on a desktop with no
  // launcher at all: the opening fails, and the caller hears of it.
  int failures = 0;
  Workspace::open(QUrl::fromLocalFile("/tmp/b.gif"), [&] { ++failures; });
  EXPECT_EQ(failures, 1);
  Workspace::open(QUrl::fromLocalFile("/tmp/b.gif"));  // nobody to tell
}

TEST(Workspace, RevealAsksTheFileManagerToShowTheFile) {
  StandInFileManager manager;  // outlives the bus it is registered on
  PrivateBus bus;
  if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
  QDBusConnection managerSide = bus.connect("zt-file-manager");
  ASSERT_TRUE(managerSide.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
  ASSERT_TRUE(managerSide.registerService("org.freedesktop.FileManager1"));

  std::vector<QUrl> folders;
  const QUrl file = QUrl::fromLocalFile("/tmp/out folder/clip #1.gif");
  // The fallback goes once the reply was handled; only then does its absence from folders show that
  // a successful call opens no folder.
  auto handled = std::make_shared<int>();
  Workspace::revealOn(bus.connect("zt-app"), file,
                      [&folders, token = handled](const QUrl& folder) { folders.push_back(folder); });
  std::weak_ptr<int> fallback = handled;
  handled.reset();
  ASSERT_TRUE(eventually([&] { return fallback.expired(); }));
  ASSERT_EQ(manager.shown.size(), 1u);
  EXPECT_EQ(manager.shown.front(), QStringList{"file:///tmp/out%20folder/clip%20%231.gif"});
  EXPECT_TRUE(folders.empty());
}

TEST(Workspace, WithoutAFileManagerRevealOpensTheFolder) {
  PrivateBus bus;
  if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
  std::vector<QUrl> folders;
  const QUrl file = QUrl::fromLocalFile("/tmp/out/clip.gif");
  Workspace::revealOn(bus.connect("zt-lonely"), file, [&](const QUrl& folder) { folders.push_back(folder); });
  ASSERT_TRUE(eventually([&] { return !folders.empty(); }));
  EXPECT_EQ(folders, std::vector<QUrl>{QUrl::fromLocalFile("/tmp/out")});

  // No bus at all: the folder at once.
  folders.clear();
  Workspace::revealOn(QDBusConnection("zt-none"), file,
                      [&](const QUrl& folder) { folders.push_back(folder); });
  EXPECT_EQ(folders, std::vector<QUrl>{QUrl::fromLocalFile("/tmp/out")});
}

}  // namespace
}  // namespace zoetra

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
