// Tests of the settings store: typed reads, unreadable files, atomic rewrites, threads, the choice
// of domain and the timeline height.
#include "Base/DefaultsStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "Base/FolderOps.h"
#include "Base/ZoetraDefaults.h"
#include "Support/ChildProcess.h"

namespace zoetra {
namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class DefaultsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name = "domain.json") const { return dir_.path() + "/" + name; }
  QTemporaryDir dir_;
};

TEST_F(DefaultsStoreTest, EachReadTakesOnlyItsOwnJsonType) {
  writeAll(path(), R"({"int": 12, "negative": -3, "huge": 18446744073709551615, "double": 1.5,
                      "whole_double": 300.0, "bool": true, "text": "ordered", "list": ["a", "b"],
                      "mixed": ["a", 1], "null": null, "object": {"k": 1}})");
  DefaultsStore store(path());
  struct Case {
    const char* key;
    std::optional<std::int64_t> integer;
    std::optional<double> number;
    std::optional<bool> boolean;
    std::optional<QString> string;
    std::optional<QStringList> list;
  };
  const Case cases[] = {
      {"int", 12, 12.0, {}, {}, {}},
      {"negative", -3, -3.0, {}, {}, {}},
      {"huge", {}, 18446744073709551615.0, {}, {}, {}},
      {"double", {}, 1.5, {}, {}, {}},
      {"whole_double", {}, 300.0, {}, {}, {}},
      {"bool", {}, {}, true, {}, {}},
      {"text", {}, {}, {}, QString("ordered"), {}},
      {"list", {}, {}, {}, {}, QStringList{"a", "b"}},
      {"mixed", {}, {}, {}, {}, {}},
      {"null", {}, {}, {}, {}, {}},
      {"object", {}, {}, {}, {}, {}},
      {"missing", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store.integer(c.key), c.integer);
    EXPECT_EQ(store.number(c.key), c.number);
    EXPECT_EQ(store.boolean(c.key), c.boolean);
    EXPECT_EQ(store.string(c.key), c.string);
    EXPECT_EQ(store.stringArray(c.key), c.list);
    EXPECT_EQ(store.contains(c.key), std::string(c.key) != "missing");
  }
  EXPECT_EQ(store.value("object"), nlohmann::json({{"k", 1}}));
}

TEST_F(DefaultsStoreTest, UnreadableFilesReadEmptyAndTheNextSetWritesValidJson) {
  for (const QByteArray& bytes :
       {QByteArray("{\"a\": 1"), QByteArray("[1, 2]"), QByteArray("\xff\xfe"), QByteArray()}) {
    SCOPED_TRACE(bytes.toStdString());
    writeAll(path(), bytes);
    DefaultsStore store(path());
    EXPECT_FALSE(store.contains("a"));
    store.setBoolean("b", false);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(nlohmann::json::parse(readAll(path()).toStdString()), nlohmann::json({{"b", false}}));
  }
}

TEST_F(DefaultsStoreTest, ChangesReachEveryStoreOfTheFileAtOnceAndTheFileIsReadOnlyOnce) {
  const QString file = path("nested/folder/domain.json");
  DefaultsStore store(file);
  EXPECT_FALSE(store.contains("x"));  // a missing file reads empty and makes nothing
  EXPECT_FALSE(folders::exists(file));

  store.setInteger("fps", 15);
  store.setNumber("height", 300);
  store.setString("text", QString::fromUtf8("caf\u00e9"));
  store.setStringArray("list", {"first_export"});
  store.setBoolean("flag", true);
  store.setString("gone", "x");
  store.remove("gone");
  store.setNumber("nan", std::nan(""));  // no JSON form: removes the key instead of writing null

  DefaultsStore reopened(file);
  EXPECT_EQ(reopened.integer("fps"), 15);
  EXPECT_EQ(reopened.integer("height"), std::nullopt);  // written as a double, so no integer
  EXPECT_EQ(reopened.number("height"), 300.0);
  EXPECT_EQ(reopened.string("text"), QString::fromUtf8("caf\u00e9"));
  EXPECT_EQ(reopened.stringArray("list"), QStringList{"first_export"});
  EXPECT_EQ(reopened.boolean("flag"), true);
  EXPECT_FALSE(reopened.contains("gone"));
  EXPECT_FALSE(reopened.contains("nan"));

  // A change behind the store's back is not seen by a store that has read the file already...
  ASSERT_TRUE(reopened.flush());
  writeAll(file, R"({"fps": 30})");
  EXPECT_EQ(reopened.integer("fps"), 15);
  // ...and its next set writes what it holds, not a merge.
  reopened.setInteger("colors", 48);
  DefaultsStore::flushAll();
  EXPECT_EQ(nlohmann::json::parse(readAll(file).toStdString())["fps"], 15);
  DefaultsStore third(file);
  EXPECT_EQ(third.integer("fps"), 15);
  EXPECT_EQ(third.integer("colors"), 48);
  // The rewrite leaves no temporary file beside it.
  EXPECT_EQ(folders::allEntries(dir_.path() + "/nested/folder"), QStringList{"domain.json"});
}

// A drag sets a value on every pointer step: readers see each at once, the file is written by
// the store's writer thread, at most once per interval, and the last value reaches it.
TEST_F(DefaultsStoreTest, ABurstOfChangesIsWrittenOffTheCallerAtMostOncePerInterval) {
  auto store = std::make_unique<DefaultsStore>(path());
  auto reader = std::make_unique<DefaultsStore>(path());
  const auto start = std::chrono::steady_clock::now();
  for (int step = 0; step < 300; ++step) {
    store->setNumber("timelineHeight", 200 + step);
    ASSERT_EQ(reader->number("timelineHeight"), 200.0 + step);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The first write of the burst is due at once; wait for it rather than for a time.
  while (store->writesForTest().count == 0) std::this_thread::yield();
  const DefaultsStore::Writes writes = store->writesForTest();
  EXPECT_NE(writes.lastThread, std::this_thread::get_id());
  const auto intervals = elapsed / DefaultsStore::writeInterval;
  EXPECT_LE(writes.count, static_cast<std::uint64_t>(intervals) + 2);
  // The last store of the file going away writes what is left.
  reader.reset();
  store.reset();
  EXPECT_EQ(DefaultsStore(path()).number("timelineHeight"), 499.0);
  EXPECT_EQ(nlohmann::json::parse(readAll(path()).toStdString())["timelineHeight"], 499.0);
}

TEST_F(DefaultsStoreTest, SetsFromSeveralThreadsAllReachTheFile) {
  // Without an application object Qt takes the first thread that uses it for the main one; were that
  // a worker, what Qt keeps of this thread would never be freed and the leak checker would fail the
  // run. The application creates its object on this thread before anything else.
  QThread::currentThread();
  DefaultsStore store(path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 10; ++i) {
        store.setInteger(QString("k%1_%2").arg(t).arg(i), i);
        store.integer(QString("k%1_%2").arg(t).arg(i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  DefaultsStore reopened(path());
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(reopened.integer(QString("k%1_%2").arg(t).arg(i)), i);
  }
  DefaultsStore::flushAll();
  EXPECT_EQ(nlohmann::json::parse(readAll(path()).toStdString()).size(), 40u);
}

TEST(ZoetraDefaultsTest, SuiteNamesThatWouldEscapeOrAliasTheStandardDomainAreRefused) {
  struct Case {
    QString value;
    std::optional<QString> suite;
  };
  const Case cases[] = {
      {"qa.run", QString("qa.run")},
      {"", std::nullopt},
      {"a/b", std::nullopt},
      {"/abs", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {QString("a") + QChar(0) + "b", std::nullopt},
      {"com.virovadivirur.zoetra", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoetraDefaults::suiteFor({{"ZOETRA_DEFAULTS_SUITE", c.value}}), c.suite)
        << c.value.toStdString();
  }
  EXPECT_EQ(ZoetraDefaults::suiteFor({}), std::nullopt);
  EXPECT_EQ(ZoetraDefaults::domainFile("/c", std::nullopt), "/c/com.virovadivirur.zoetra.json");
  EXPECT_EQ(ZoetraDefaults::domainFile("/c", QString("qa")), "/c/qa.json");
}

TEST(ZoetraDefaultsTest, SuiteStoreTakesTheApplicationKeysAndLeavesTheStandardFileAlone) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  testing::expectInChild([&] {
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("ZOETRA_DEFAULTS_SUITE", "qa");
    ZT_CHILD_CHECK(ZoetraDefaults::store()->filePath() == config.path() + "/qa.json");
    ZT_CHILD_CHECK(ZoetraDefaults::standard()->filePath() ==
                   config.path() + "/com.virovadivirur.zoetra.json");
    ZoetraDefaults::setTimelineHeight(300);
    ZT_CHILD_CHECK(ZoetraDefaults::timelineHeight() == 300);
    DefaultsStore::flushAll();
    ZT_CHILD_CHECK(folders::visibleEntries(config.path()) == QStringList{"qa.json"});
    return true;
  });
  testing::expectInChild([&] {
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("ZOETRA_DEFAULTS_SUITE", "../escape");
    ZT_CHILD_CHECK(ZoetraDefaults::store() == ZoetraDefaults::standard());
    return true;
  });
}

TEST_F(DefaultsStoreTest, TimelineHeightIsHeldWithinItsLimitsWhenRead) {
  struct Case {
    const char* stored;
    double read;
  };
  const Case cases[] = {
      {"{}", 236},
      {R"({"timelineHeight": 0})", 236},
      {R"({"timelineHeight": 100})", 180},
      {R"({"timelineHeight": 300})", 300},
      {R"({"timelineHeight": 1000})", 480},
      {R"({"timelineHeight": -5.5})", 180},
      {R"({"timelineHeight": 250.5})", 250.5},
      {R"({"timelineHeight": "300"})", 236},
  };
  for (const Case& c : cases) {
    writeAll(path(), c.stored);
    DefaultsStore store(path());
    EXPECT_EQ(ZoetraDefaults::timelineHeight(store), c.read) << c.stored;
  }
  DefaultsStore store(path());
  ZoetraDefaults::setTimelineHeight(store, 1000);
  EXPECT_EQ(store.number("timelineHeight"), 1000.0);  // kept as given; only the read clamps
  EXPECT_EQ(ZoetraDefaults::timelineHeight(store), 480);
}

}  // namespace
}  // namespace zoetra
