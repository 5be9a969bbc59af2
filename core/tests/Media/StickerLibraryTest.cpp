// Tests of the sticker library: scans of both roots, search, refresh, removal to the Trash, and
// imports with the content-hash index, copies under free names, staging and the summary line.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <csignal>
#include <nlohmann/json.hpp>

#include "AwaitTask.h"
#include "Base/FileStamp.h"
#include "ImageFixtures.h"
#include "Integration/ZoetraEventSink.h"
#include "Media/StickerLibrary.h"

namespace zoetra {
namespace {

using testing::awaitTask;
using Result = StickerLibrary::ImportResult;

QString write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
  return path;
}

QByteArray png(int seed) { return testing::pngBytes(testing::testPicture(4, 4, seed)); }

QStringList fileNames(const std::vector<QUrl>& urls) {
  QStringList names;
  for (const QUrl& url : urls) names << QFileInfo(url.toLocalFile()).fileName();
  return names;
}

// A library on a user root of its own, without built-in stickers unless a folder is given for them.
struct Library {
  QTemporaryDir folder;
  ZoetraEventSink sink{Environment{}, std::make_shared<DefaultsStore>(folder.filePath("sink.json"))};
  QString root = folder.filePath("Stickers");
  QString inputs = folder.filePath("inputs");
  std::vector<OpenPanelRequest> panels;
  std::vector<QUrl> chosen;
  std::unique_ptr<StickerLibrary> library;

  explicit Library(std::optional<QString> bundled = std::nullopt) { make(bundled); }

  void make(std::optional<QString> bundled = std::nullopt) {
    StickerLibraryServices services;
    services.sink = &sink;
    services.bundledRootPath = bundled;
    services.chooseFiles = [this](const OpenPanelRequest& request) {
      panels.push_back(request);
      return chosen;
    };
    library = std::make_unique<StickerLibrary>(root, bundled.has_value(), std::move(services));
  }
  QUrl input(const QString& name, const QByteArray& bytes) {
    return QUrl::fromLocalFile(write(QDir(inputs).filePath(name), bytes));
  }
  Result import(std::vector<QUrl> urls, std::optional<QString> category = std::nullopt) {
    return awaitTask(library->importImages(std::move(urls), std::move(category)));
  }
  nlohmann::json index() const {
    QFile file(QDir(library->userRoot()).filePath(".index.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(file.readAll().toStdString());
  }
};

TEST(StickerScan, ListsTwoLevelsInNaturalOrderAndSkipsHiddenEntries) {
  QTemporaryDir bundle;
  for (const char* name : {"Animals/owl.png", "Shapes/star.png", "Shapes/heart.png"}) {
    write(bundle.filePath(name), png(1));
  }
  Library f(bundle.path());
  for (const char* name :
       {"sticker10.png", "sticker2.png", "Cat.PNG", "notes.txt", "happy_cat-2.gif", "Animals/dog.gif",
        "Animals/Pets/cat.png", ".hidden/x.png", ".index.json", ".ghost.png"}) {
    write(QDir(f.root).filePath(name), png(2));
  }
  f.library->reload();
  std::vector<std::string> listed;
  for (const StickerLibrary::Sticker& s : f.library->stickers()) {
    listed.push_back((s.category + "/" + s.name + (s.bundled ? " (built in)" : "")).toStdString());
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Animals/dog", "My Stickers/Cat", "My Stickers/happy cat 2",
                                              "My Stickers/sticker2", "My Stickers/sticker10",
                                              "Animals/owl (built in)", "Shapes/heart (built in)",
                                              "Shapes/star (built in)"}));
  EXPECT_EQ(f.library->categories(), (QStringList{"Animals", "My Stickers", "Shapes"}));
  EXPECT_EQ(f.library->stickers()[1].url,
            QUrl::fromLocalFile(QDir(f.library->userRoot()).filePath("Cat.PNG")));

  struct Search {
    QString query;
    std::optional<QString> category;
    std::vector<std::string> names;
  };
  for (const Search& c : std::vector<Search>{{" \tCAT  ", std::nullopt, {"Cat", "happy cat 2"}},
                                             {"anim", std::nullopt, {"dog", "owl"}},
                                             {"  ", QStringLiteral("Shapes"), {"heart", "star"}},
                                             {"cat", QStringLiteral("Animals"), {}},
                                             {"\ndog", std::nullopt, {}}}) {
    std::vector<std::string> names;
    for (const StickerLibrary::Sticker& s : f.library->search(c.query, c.category))
      names.push_back(s.name.toStdString());
    EXPECT_EQ(names, c.names) << c.query.toStdString();
  }
}

TEST(StickerScan, TheUserRootIsMadeAndResolved) {
  QTemporaryDir folder;
  ASSERT_TRUE(QDir().mkpath(folder.filePath("real")));
  ASSERT_TRUE(QFile::link(folder.filePath("real"), folder.filePath("link")));
  StickerLibrary linked(folder.filePath("link/Stickers"), false);
  const QString root = linked.userRoot();
  EXPECT_EQ(root, QFileInfo(folder.filePath("real/Stickers")).canonicalFilePath());
  EXPECT_EQ((QFileInfo(root).permissions() & 0x0077).toInt(), 0) << "group and others have no access";
  EXPECT_TRUE(linked.stickers().empty());
}

QCoro::Task<bool> refreshed(StickerLibrary* library) {
  co_await library->refresh();
  co_return true;
}

TEST(StickerScan, RefreshPublishesOnlyAChangedList) {
  Library f;
  QSignalSpy changed(f.library.get(), &StickerLibrary::stickersChanged);
  awaitTask(refreshed(f.library.get()));
  EXPECT_EQ(changed.count(), 0);
  write(QDir(f.root).filePath("new.png"), png(3));
  awaitTask(refreshed(f.library.get()));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(f.library->stickers().size(), 1u);
}

// A scan that read the folder before a removal must not bring the removed sticker back.
TEST(StickerScan, ARefreshUnderwayWhenAStickerIsRemovedKeepsItRemoved) {
  Library f;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", f.folder.filePath("data").toUtf8());
  ASSERT_TRUE(QDir().mkpath(f.folder.filePath("data")));
  write(QDir(f.root).filePath("x.png"), png(5));
  write(QDir(f.root).filePath("y.png"), png(6));
  f.library->reload();
  ASSERT_EQ(f.library->stickers().size(), 2u);

  QCoro::Task<bool> refreshing = refreshed(f.library.get());
  // The scan finishes on the pool; its result waits for this thread's event loop.
  // Bounds only a hang, which ends the executable, naming it.
  if (!QThreadPool::globalInstance()->waitForDone(300'000))
    qFatal("the pool's work did not end within 5 minutes");
  f.library->remove(f.library->stickers()[0]);
  awaitTask(std::move(refreshing));

  ASSERT_EQ(f.library->stickers().size(), 1u);
  EXPECT_EQ(QFileInfo(f.library->stickers()[0].url.toLocalFile()).fileName(), "y.png");
  qputenv("XDG_DATA_HOME", oldData);
}

TEST(StickerScan, RemovingMovesTheFileToTheTrash) {
  QTemporaryDir bundle;
  write(bundle.filePath("Shapes/star.png"), png(1));
  Library f(bundle.path());
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", f.folder.filePath("data").toUtf8());
  ASSERT_TRUE(QDir().mkpath(f.folder.filePath("data")));
  const Result added = f.import({f.input("gone.png", png(4))});
  ASSERT_EQ(added.added, 1);
  ASSERT_EQ(f.library->stickers().size(), 2u);
  const StickerLibrary::Sticker user = f.library->stickers()[0];
  const QString path = user.url.toLocalFile();
  ASSERT_TRUE(f.library->hashes()->contains(path));

  f.library->remove(f.library->stickers()[1]);  // built in: left alone
  EXPECT_EQ(f.library->stickers().size(), 2u);
  f.library->remove(user);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(f.folder.filePath("data/Trash/files/gone.png")));
  EXPECT_EQ(f.library->stickers().size(), 1u);
  EXPECT_FALSE(f.library->hashes()->contains(path));

  // Already gone: the system's error, and the list as it was.
  write(path, png(4));
  f.library->reload();
  QFile::remove(path);
  EXPECT_THROW(f.library->remove(f.library->stickers()[0]), std::system_error);
  EXPECT_EQ(f.library->stickers().size(), 2u);
  qputenv("XDG_DATA_HOME", oldData);
}

TEST(StickerImport, TheSamePictureIsStoredOnce) {
  Library f;
  const Result first = f.import({f.input("a.png", png(1)), f.input("copy of a.png", png(1))});
  EXPECT_EQ(first.added, 1);
  EXPECT_EQ(first.alreadyInLibrary, 1);
  ASSERT_EQ(first.stickers.size(), 2u);
  EXPECT_EQ(first.stickers[0], first.stickers[1]);
  EXPECT_EQ(first.summary(), QStringLiteral("Added 1 sticker · 1 was already in your library"));

  const Result again = f.import({f.input("a.png", png(1))});
  EXPECT_EQ(again, (Result{{first.stickers[0]}, 0, 1, {}}));
  EXPECT_EQ(again.summary(), QStringLiteral("1 was already in your library"));
  EXPECT_EQ(QDir(f.library->userRoot()).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(f.library->stickers().size(), 1u);
}

TEST(StickerImport, CopiesTakeAFreeNameInTheirCategoryFolder) {
  Library f;
  const QString folder = QDir(f.library->userRoot()).filePath("Trips");
  write(folder + "/photo.png", png(1));
  write(folder + "/photo 2.png", png(2));
  const Result result = f.import({f.input("photo.png", png(3))}, QStringLiteral("Trips"));
  EXPECT_EQ(fileNames(result.stickers), QStringList{"photo 3.png"});
  EXPECT_EQ(QFileInfo(result.stickers[0].toLocalFile()).path(), folder);

  struct Case {
    QString category, folder;
  };
  for (const Case& c : {Case{" a/b:c. ", "a-b-c"}, Case{". .. .", "Sticker"},
                        Case{QString(81, 'x'), QString(80, 'x')}, Case{"\tFun\n", "Fun"}}) {
    EXPECT_EQ(stickers::cleanName(c.category), c.folder);
  }
  const Result cleaned = f.import({f.input("b.png", png(4))}, QStringLiteral(" a/b:c. "));
  EXPECT_EQ(cleaned.added, 1);
  EXPECT_TRUE(QFileInfo::exists(QDir(f.library->userRoot()).filePath("a-b-c/b.png")));
  EXPECT_TRUE(f.library->categories().contains("a-b-c"));
}

TEST(StickerImport, WhatIsNoUsableImageIsSkipped) {
  Library f;
  const QUrl folder = QUrl::fromLocalFile(QDir(f.inputs).filePath("Fun"));
  f.input("Fun/one.png", png(1));
  f.input("Fun/two.gif", testing::gifBytes({10, 10}));
  f.input("Fun/readme.txt", "hello");
  f.input("Fun/Old/three.png", png(3));
  const QUrl text = f.input("x.png", "not a picture");
  const QUrl jpeg = f.input("photo.png", testing::jpegWithOrientation(testing::testPicture(8, 8, 5), 1));
  const QUrl tiff = f.input("scan.tiff", "II*\0");
  const Result result = f.import({folder, text, jpeg, tiff, QUrl::fromLocalFile(f.inputs + "/missing.png")},
                                 QStringLiteral("Ignored for folders"));
  EXPECT_EQ(result.added, 3);
  EXPECT_EQ(result.skipped, (QStringList{"Old", "readme.txt", "x.png", "scan.tiff", "missing.png"}));
  EXPECT_EQ(fileNames(result.stickers), (QStringList{"one.png", "two.gif", "photo.png"}));
  EXPECT_TRUE(QFileInfo::exists(QDir(f.library->userRoot()).filePath("Fun/two.gif")));
  EXPECT_EQ(result.summary(), QStringLiteral("Added 3 stickers · 5 not an image Zoetra can use"));
}

TEST(StickerImport, Summaries) {
  struct Case {
    Result result;
    const char* summary;
  };
  for (const Case& c : std::vector<Case>{
           {{{}, 2, 1, {}}, "Added 2 stickers · 1 was already in your library"},
           {{{}, 1, 0, {}}, "Added 1 sticker"},
           {{{}, 0, 3, {"a"}}, "3 were already in your library · 1 not an image Zoetra can use"},
           {{{}, 0, 0, {"a", "b", "c"}}, "3 not an image Zoetra can use"},
           {{}, "Nothing to add."},
       }) {
    EXPECT_EQ(c.result.summary(), QString::fromUtf8(c.summary));
  }
}

TEST(StickerIndex, KeyedByResolvedPathsWithStampsAndHashedOnlyWhenChanged) {
  Library f;
  const QDir root(f.library->userRoot());
  const auto stamped = [&](const QString& name, qint64 ms) {
    const QString path = write(root.filePath(name), QByteArray(512, 'p'));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), QFileDevice::FileModificationTime));
    return path;
  };
  const QString quarter = stamped("a.png", 100'250), whole = stamped("Cat/b.png", 100'000);
  write(root.filePath("notes.txt"), "x");
  f.import({});
  nlohmann::json index = f.index();
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index[quarter.toStdString()]["stamp"], "512-100.25");
  EXPECT_EQ(index[whole.toStdString()]["stamp"], "512-100.0");
  EXPECT_EQ(index[quarter.toStdString()]["hash"], sha256Hex(QByteArray(512, 'p')).toStdString());

  // A stamp that matches is trusted, one that does not is hashed again; a deleted file is dropped.
  index[quarter.toStdString()]["hash"] = "trusted";
  index[whole.toStdString()] = {{"stamp", "1-1.0"}, {"hash", "stale"}};
  write(root.filePath(".index.json"), QByteArray::fromStdString(index.dump()));
  f.make();
  write(root.filePath("later.png"), QByteArray(10, 'l'));
  f.import({});
  index = f.index();
  EXPECT_EQ(index[quarter.toStdString()]["hash"], "trusted");
  EXPECT_EQ(index[whole.toStdString()]["hash"], sha256Hex(QByteArray(512, 'p')).toStdString());
  EXPECT_EQ(index.size(), 3u);
  QFile::remove(root.filePath("later.png"));
  f.import({});
  EXPECT_EQ(f.index().size(), 2u);
  EXPECT_EQ(f.library->hashes()->size(), 2u);
}

TEST(StickerIndex, AMalformedIndexIsDiscardedAndRewritten) {
  for (const char* bad : {"", "not json", "[]", R"({"/x.png": {"stamp": "1-1.0"}})", R"({"/x.png": 3})",
                          R"({"/x.png": {"stamp": 1, "hash": "h"}})"}) {
    EXPECT_FALSE(stickers::decodeIndex(QByteArray(bad)).has_value()) << bad;
  }
  const auto extra = stickers::decodeIndex(R"({"\/a.png": {"stamp": "1-1.0", "hash": "h", "more": 1}})");
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(extra->at("/a.png"), (StickerHashEntry{"1-1.0", "h"}));

  Library f;
  write(QDir(f.library->userRoot()).filePath(".index.json"), "{\"broken");
  const Result result = f.import({f.input("a.png", png(1))});
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(f.index().size(), 1u);
}

TEST(StickerIndex, AnUnwritableIndexIsReportedOnce) {
  Library f;
  ASSERT_TRUE(QDir().mkpath(QDir(f.library->userRoot()).filePath(".index.json/blocked")));
  const Result result = f.import({f.input("a.png", png(1))});
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(result.stickers.size(), 1u);
  const std::vector<ZoetraEventSink::Failure> failures = f.sink.failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].operation, "stickers.index");
  EXPECT_EQ(failures[0].domain, "QFileDevice");
  EXPECT_EQ(f.library->hashes()->size(), 1u);
}

QCoro::Task<bool> importInto(StickerLibrary* library, QUrl url, std::optional<Result>* out) {
  std::vector<QUrl> urls{url};
  QCoro::Task<Result> importing = library->importImages(std::move(urls), std::nullopt);
  *out = co_await std::move(importing);
  co_return true;
}

TEST(StickerImport, ImportsStartedTogetherRunOneAfterTheOther) {
  Library f;
  const QUrl a = f.input("a.png", png(1)), b = f.input("b.png", png(1));
  std::optional<Result> first, second;
  auto started = importInto(f.library.get(), a, &first);
  awaitTask(importInto(f.library.get(), b, &second));
  awaitTask(std::move(started));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->added + second->added, 1);
  EXPECT_EQ(first->alreadyInLibrary + second->alreadyInLibrary, 1);
  EXPECT_EQ(QDir(f.library->userRoot()).entryList(QDir::Files).size(), 1);
}

TEST(StickerImport, ACopyFailingPartWayLeavesNoFile) {
  Library f;
  // A picture of noise, larger than the file size limit set below.
  QImage noise(700, 700, QImage::Format_RGB32);
  std::uint32_t state = 1;
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      noise.setPixel(x, y, 0xff000000u | (state >> 8));
    }
  }
  const QUrl big = f.input("big.png", testing::pngBytes(noise));
  ASSERT_GT(QFileInfo(big.toLocalFile()).size(), 600'000);
  f.import({});  // the index exists before the limit
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = 300'000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const Result result = f.import({big});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.skipped, QStringList{"big.png"});
  EXPECT_EQ(QDir(f.library->userRoot()).entryList(QDir::Files | QDir::Hidden), QStringList{".index.json"});
  EXPECT_TRUE(f.library->stickers().empty());
}

TEST(StickerImport, PastedDataIsStagedUnderItsName) {
  Library f;
  // A temporary folder of this test's own, so staging folders left behind would show.
  const QByteArray oldTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", f.folder.filePath("tmp").toUtf8());
  QDir().mkpath(f.folder.filePath("tmp"));
  const QByteArray jpeg = testing::jpegWithOrientation(testing::testPicture(8, 8, 2), 1);
  QImage picture = testing::testPicture(6, 4, 3);
  QByteArray tiff;
  {
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "TIFF"));
  }
  const auto paste = [&](const QByteArray& data, ContentType type, std::optional<QString> name) {
    return awaitTask(f.library->importImageData(data, type, std::move(name), std::nullopt));
  };
  EXPECT_EQ(fileNames(paste(tiff, ContentType::tiff, QStringLiteral("Scan")).stickers),
            QStringList{"Scan.png"});
  EXPECT_EQ(fileNames(paste(jpeg, ContentType::jpeg, std::nullopt).stickers), QStringList{"Sticker.jpg"});
  const Result text = paste("plain words", ContentType::tiff, std::nullopt);
  EXPECT_EQ(text.skipped, QStringList{"image"});
  EXPECT_EQ(paste("plain words", ContentType::data, QStringLiteral("Clip/board")).skipped,
            QStringList{"Clip/board"});
  const QImage copied(QDir(f.library->userRoot()).filePath("Scan.png"));
  EXPECT_EQ(copied.size(), picture.size());
  EXPECT_TRUE(QDir(f.folder.filePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  qputenv("TMPDIR", oldTemp);
}

TEST(StickerImport, ThePanelAsksForImagesAndFolders) {
  Library f;
  EXPECT_EQ(awaitTask(f.library->runAddImagesPanel(std::nullopt)), std::nullopt);
  ASSERT_EQ(f.panels.size(), 1u);
  EXPECT_EQ(f.panels[0].prompt, QStringLiteral("Add to Library"));
  EXPECT_TRUE(f.panels[0].folders);
  EXPECT_TRUE(f.panels[0].multiple);
  EXPECT_EQ(
      f.panels[0].message,
      QStringLiteral("Choose images (PNG, GIF, APNG, WebP, JPEG or HEIC) or folders of them. They're copied "
                     "into Zoetra's sticker library."));
  f.chosen = {f.input("a.png", png(1))};
  const std::optional<Result> result = awaitTask(f.library->runAddImagesPanel(QStringLiteral("Mine")));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->added, 1);
  EXPECT_EQ(f.library->categories(), QStringList{"Mine"});
}

}  // namespace
}  // namespace zoetra
