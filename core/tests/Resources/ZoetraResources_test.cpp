// Tests of the resource bundle lookup: probing order, the cached answer and folders inside the bundle.
#include "Resources/ZoetraResources.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

namespace zoetra {
namespace {

class BundleLookupTest : public ::testing::Test {
 protected:
  // A place folder named `place`, holding a bundle when `withBundle`.
  QString makePlace(const QString& place, bool withBundle) {
    const QString path = root_.filePath(place);
    EXPECT_TRUE(QDir().mkpath(path));
    if (withBundle) {
      EXPECT_TRUE(QDir(path).mkpath(QStringLiteral("Zoetra_ZoetraCore.bundle/Fonts")));
    }
    return path;
  }
  QString bundleIn(const QString& place) const { return QDir(place).filePath("Zoetra_ZoetraCore.bundle"); }

  QTemporaryDir root_;
};

TEST_F(BundleLookupTest, FirstPlaceHoldingTheBundleWins) {
  const QString empty = makePlace("empty", false);
  const QString resources = makePlace("app/resources", true);
  const QString beside = makePlace("app", true);
  // A plain file of the bundle's name is no bundle.
  const QString withFile = makePlace("file", false);
  QFile file(bundleIn(withFile));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  BundleLookup lookup([&] { return QStringList{"", empty, withFile, resources, beside}; });
  EXPECT_EQ(lookup.bundle(), bundleIn(resources));

  BundleLookup besideFirst([&] { return QStringList{beside, resources}; });
  EXPECT_EQ(besideFirst.bundle(), bundleIn(beside));
}

TEST_F(BundleLookupTest, AMissIsRememberedAndNeverProbedAgain) {
  const QString place = makePlace("later", false);
  int probes = 0;
  BundleLookup lookup([&] {
    ++probes;
    return QStringList{place};
  });
  EXPECT_EQ(lookup.bundle(), std::nullopt);
  // A bundle that appears afterwards is not seen by this lookup.
  ASSERT_TRUE(QDir(place).mkpath("Zoetra_ZoetraCore.bundle"));
  EXPECT_EQ(lookup.bundle(), std::nullopt);
  EXPECT_EQ(lookup.directory("Fonts"), std::nullopt);
  EXPECT_EQ(probes, 1);
}

TEST_F(BundleLookupTest, ConcurrentFirstUsesProbeOnce) {
  const QString place = makePlace("shared", true);
  std::atomic<int> probes = 0;
  BundleLookup lookup([&] {
    ++probes;
    return QStringList{place};
  });
  std::vector<std::optional<QString>> answers(8);
  std::vector<std::thread> threads;
  for (auto& answer : answers) threads.emplace_back([&lookup, &answer] { answer = lookup.bundle(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(probes, 1);
  for (const auto& answer : answers) EXPECT_EQ(answer, bundleIn(place));
}

TEST_F(BundleLookupTest, DirectoriesInsideTheBundle) {
  const QString place = makePlace("dirs", true);
  BundleLookup lookup([&] { return QStringList{place}; });
  const QString bundle = bundleIn(place);
  ASSERT_TRUE(QDir(bundle).mkpath("Shaders/Nested"));
  struct Case {
    const char* name;
    std::optional<QString> path;
  };
  const Case cases[] = {
      {"Fonts", bundle + "/Fonts"},
      {"Shaders/Nested", bundle + "/Shaders/Nested"},
      {"Icons", std::nullopt},
      // A name must not lead out of the bundle, even to a folder that exists.
      {"../../dirs", std::nullopt},
      {"Fonts/../../Zoetra_ZoetraCore.bundle/Fonts", bundle + "/Fonts"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup.directory(c.name), c.path) << c.name;
}

TEST(ZoetraResourcesTest, DefaultPlacesInProbingOrder) {
  // The module holding the library is the executable itself where the library is linked statically,
  // and the library's own file where it is shared.
  const QString exe = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath();
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<const void*>(&ZoetraResources::defaultPlaces), &info), 0);
  const QString module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  const auto up = [](const QString& folder) { return QFileInfo(folder).absolutePath(); };
  const auto share = [&](const QString& folder) { return QDir::cleanPath(up(folder) + "/share/zoetra"); };
  EXPECT_EQ(ZoetraResources::defaultPlaces(),
            (QStringList{share(exe), exe, module, share(module), up(module), up(exe)}));
}

TEST(ZoetraResourcesTest, TheBuildPutsTheBundleBesideTheExecutable) {
  const std::optional<QString> bundle = ZoetraResources::bundle();
  ASSERT_TRUE(bundle.has_value());
  const QString exe = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath();
  EXPECT_EQ(*bundle, exe + "/Zoetra_ZoetraCore.bundle");
  const std::optional<QString> shaders = ZoetraResources::directory("Shaders");
  ASSERT_TRUE(shaders.has_value());
  EXPECT_TRUE(QFileInfo::exists(*shaders + "/effects.json"));
}

}  // namespace
}  // namespace zoetra
