// Tests of the drop intake: file-promise deliveries and their waiters, promises paired with drag
// items on a fake pasteboard, reading a drop's items, the copies kept of dropped movies, and a
// real drop event on a widget.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <mutex>
#include <thread>

#include "../Support/NarrowGlobalPool.h"
#include "AwaitTask.h"
#include "Base/ZoetraPaths.h"
#include "ImageFixtures.h"
#include "Media/ImageDrop.h"

namespace zoetra {
namespace {

using testing::awaitTask;
using namespace std::chrono_literals;

// The process's data and caches folders, redirected before anything resolves them.
const QTemporaryDir dataRoot;
// The initialiser does the work, at program start. It has to stand below dataRoot, because the
// variables of one file are initialised from top to bottom and the path must exist first.
const bool redirected = qputenv("ZOETRA_DATA_ROOT", dataRoot.path().toLocal8Bit());

// An item that carries this type counts as promised, as FakePasteboard names it in promiseTypes().
const QString kPromiseType = QStringLiteral("application/x-test-file-promise");

QString importedMedia() {
  return QDir(ZoetraPaths::layout().data).filePath(QStringLiteral("Imported Media"));
}
QString received() { return QDir(ZoetraPaths::layout().caches).filePath(QStringLiteral("Received")); }

// A missing file and an empty one both give an empty array, so callers compare with contents that
// aren't empty.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces a file that is already there. The file is closed
// when the function returns, so the bytes can be read back at once; the path is returned so that
// calls can be nested.
QString write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
  return path;
}

// Keeps the order of the URLs, so comparing the result also checks the order of a drop's files.
QStringList names(const std::vector<QUrl>& urls) {
  QStringList out;
  for (const QUrl& url : urls) out << url.fileName();
  return out;
}

// The drop category's messages while it lives.
class DropLog {
 public:
  DropLog() {
    current = this;
    // Qt takes a plain function pointer as handler, so the lambda can't capture this and finds its
    // object through the static pointer. Only one DropLog may therefore live at a time.
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
      // Messages of other categories are swallowed while the log lives; they aren't passed on to
      // the previous handler.
      if (QLatin1String(context.category) != QLatin1String("com.virovadivirur.zoetra.drop")) return;
      // Qt calls the handler on whichever thread logs, so the list is locked here and in lines().
      std::lock_guard guard(current->mutex_);
      current->lines_ << text;
    });
  }
  ~DropLog() { qInstallMessageHandler(previous_); }
  QStringList lines() const {
    std::lock_guard guard(mutex_);
    return lines_;
  }

 private:
  static inline DropLog* current = nullptr;
  mutable std::mutex mutex_;
  QStringList lines_;
  QtMessageHandler previous_;
};

// A promise whose source writes the given files, or fails with a reason for each empty name.
class FakePromise : public FilePromiseReceiver {
 public:
  struct File {
    QString name;  // empty: the file fails
    QByteArray bytes;
  };
  // The types are what the promise announces, the files what its source then does. The two lists
  // may differ in length: no files at all makes a source that stays silent until the time limit.
  FakePromise(QStringList types, std::vector<File> files)
      : types_(std::move(types)), files_(std::move(files)) {}
  QStringList fileTypes() const override { return types_; }
  int deliveries = 0;

 protected:
  void receivePromisedFiles(const QString& folder,
                            const std::function<void(const Outcome&)>& report) override {
    // Counted so that a test can show that a promise nobody can use was never asked for its files.
    ++deliveries;
    for (const File& file : files_) {
      if (file.name.isEmpty()) {
        report(QStringLiteral("the source gave up"));
      } else {
        // The file is written before it is reported, so it exists by the time a waiter hears of
        // it. All reports are made before this method returns.
        report(QUrl::fromLocalFile(write(QDir(folder).filePath(file.name), file.bytes)));
      }
    }
  }

 private:
  QStringList types_;
  std::vector<File> files_;
};

class FakePasteboard : public DragPasteboard {
 public:
  std::vector<QStringList> items;
  // One receiver for each promised item, in the order of the items; items without a promise have
  // no entry. Nothing enforces this, so a test can set up counts that disagree.
  std::vector<std::shared_ptr<PromisedFiles>> receivers;
  std::vector<QStringList> itemTypes() const override { return items; }
  QStringList promiseTypes() const override { return {kPromiseType}; }
  std::vector<std::shared_ptr<PromisedFiles>> promiseReceivers() const override { return receivers; }
};

// Where a waiter on another thread got its files.
struct ThreadWaiter {
  std::vector<QUrl> files;
  QThread* resumedOn = nullptr;
  // The fields above are plain variables written on the worker thread. The semaphore is released
  // after the last write and acquired before the first read, which makes reading them from the
  // main thread correct.
  QSemaphore done;
};

// The delivery is taken by value, so the coroutine's frame keeps it alive while suspended. The
// waiter is only pointed to and must outlive the wait.
QCoro::Task<> waitOn(std::shared_ptr<PromiseDelivery> delivery, ThreadWaiter* waiter) {
  waiter->files = co_await delivery->files();
  waiter->resumedOn = QThread::currentThread();
  waiter->done.release();
}

TEST(PromiseDelivery, AFailedFileCountsAndEveryWaiterGetsTheSameFilesOnItsOwnThread) {
  const QUrl second = QUrl::fromLocalFile("/r/second.mov");
  // A limit of an hour means that a finish seen in this test can only come from the arrivals.
  std::shared_ptr<PromiseDelivery> delivery = PromiseDelivery::start(2, 1h);

  // Started before anything arrives, so this is a real wait and not a look at a finished list.
  QCoro::Task<std::vector<QUrl>> onMain = delivery->files();
  QThread worker;
  worker.start();
  QObject context;
  // The functor passed to invokeMethod below runs on the thread its context object belongs to,
  // which is what puts the second waiter on the worker.
  context.moveToThread(&worker);
  ThreadWaiter elsewhere;
  // The blocking call returns once waitOn has reached its co_await, so both waiters are waiting
  // before the first arrival. It also makes the captures by reference valid, as this frame stands
  // still meanwhile.
  QMetaObject::invokeMethod(
      &context, [&] { waitOn(delivery, &elsewhere); }, Qt::BlockingQueuedConnection);

  // Arrivals come from plain threads without an event loop. Joining each one makes the finished()
  // check after it definite: one of two files has been counted, then both.
  std::thread([delivery] { delivery->arrive(std::nullopt); }).join();
  EXPECT_FALSE(delivery->finished());
  std::thread([delivery, second] { delivery->arrive(second); }).join();
  EXPECT_TRUE(delivery->finished());  // as soon as the last one arrives, long before the limit

  EXPECT_EQ(awaitTask(std::move(onMain)), std::vector<QUrl>{second});
  // Blocks until the worker has stored its result; the worker's own event loop resumes the
  // coroutine, so the main thread may stand still here.
  elsewhere.done.acquire();
  EXPECT_EQ(elsewhere.files, std::vector<QUrl>{second});
  EXPECT_EQ(elsewhere.resumedOn, &worker);
  // A QThread must not be destroyed while it runs, so its loop is ended and waited for before the
  // test's locals go.
  worker.quit();
  worker.wait();

  // After the finish: at once, and a late file joins the list without waking anybody.
  EXPECT_EQ(awaitTask(delivery->files()), std::vector<QUrl>{second});
  delivery->arrive(QUrl::fromLocalFile("/r/late.mov"));
  EXPECT_EQ(awaitTask(delivery->files()), (std::vector<QUrl>{second, QUrl::fromLocalFile("/r/late.mov")}));
}

TEST(PromiseDelivery, TheTimeLimitEndsAWaitAndChangesNothingAfterTheLastFile) {
  const QUrl only = QUrl::fromLocalFile("/r/only.png");
  // Three files are expected and one comes, so only the 20 ms limit can end this wait; it hands
  // out the one that made it.
  std::shared_ptr<PromiseDelivery> partial = PromiseDelivery::start(3, 20ms);
  partial->arrive(only);
  EXPECT_EQ(awaitTask(partial->files()), std::vector<QUrl>{only});

  std::shared_ptr<PromiseDelivery> complete = PromiseDelivery::start(1, 1h);
  complete->arrive(only);
  // Runs the limit's action at once instead of after the hour. The delivery has already finished,
  // so its list must stay as it is.
  complete->expireForTesting();
  EXPECT_TRUE(complete->finished());
  EXPECT_EQ(awaitTask(complete->files()), std::vector<QUrl>{only});

  // Nobody holds the delivery but its limit: the limit lets it go.
  std::weak_ptr<PromiseDelivery> dropped = PromiseDelivery::start(1, 1h);
  // The only shared pointer was the temporary returned by start(), gone at the end of the
  // statement above. A limit that owned the delivery would keep it alive for the hour and fail
  // this check.
  EXPECT_TRUE(dropped.expired());
}

TEST(FilePromiseReceiver, ReportsFailuresAndExpectsOneFileWithoutTypes) {
  QTemporaryDir folder;
  DropLog log;
  // The first file has an empty name and so fails, the second is written. With two types two
  // results are expected, and the failure has to count as one of them or the wait would last until
  // the limit.
  auto failing = std::make_shared<FakePromise>(QStringList{"video/quicktime", "image/png"},
                                               std::vector<FakePromise::File>{{}, {"b.png", "png"}});
  EXPECT_EQ(names(awaitTask(failing->startDelivery(folder.path())->files())), QStringList{"b.png"});
  EXPECT_EQ(log.lines(), QStringList{"A promised file wasn't delivered: the source gave up"});

  auto silent = std::make_shared<FakePromise>(QStringList{}, std::vector<FakePromise::File>{});
  // Set before startDelivery, which is where the limit is put to use.
  silent->timeLimit = 20ms;
  std::shared_ptr<PromiseDelivery> delivery = silent->startDelivery(folder.path());
  EXPECT_TRUE(awaitTask(delivery->files()).empty());
  // A failure brings no URL, so unlike a late file it leaves the list as it was.
  delivery->arrive(std::nullopt);  // the one file it was expecting, too late
  EXPECT_TRUE(awaitTask(delivery->files()).empty());
}

std::shared_ptr<FakePromise> promisedPng() {
  return std::make_shared<FakePromise>(QStringList{"image/png"},
                                       std::vector<FakePromise::File>{{"promised.png", "png bytes"}});
}

// A folder that doesn't exist yet counts as 0. The tests share one data root, so callers compare
// counts taken before and after instead of expecting a fixed number.
int receivedFolders() {
  return static_cast<int>(QDir(received()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(DropPromises, PairsReceiversWithPromisedItemsAndMakesAFolderOnlyForUsedOnes) {
  DropLog log;
  FakePasteboard mismatched;
  // Two items are promised but there is one receiver, so it can't be told which item it belongs
  // to. None is paired, yet both items are still counted.
  mismatched.items = {{kPromiseType}, {kPromiseType, "text/uri-list"}};
  mismatched.receivers = {promisedPng()};
  const int before = receivedFolders();
  ImageDrop::Promises promises = ImageDrop::promises(mismatched);
  EXPECT_TRUE(promises.byItem.empty());
  EXPECT_EQ(promises.itemCount, 2);
  EXPECT_TRUE(log.lines().contains("2 promised items but 1 promises; using what the drag offers instead"));

  FakePasteboard documents;
  documents.items = {{"text/uri-list"}, {kPromiseType}};
  // Pairs up correctly with item 1, but a PDF is neither a picture nor a movie, so the promise is
  // left alone: no delivery and no folder.
  auto pdf = std::make_shared<FakePromise>(QStringList{"application/pdf"}, std::vector<FakePromise::File>{});
  documents.receivers = {pdf};
  promises = ImageDrop::promises(documents);
  EXPECT_TRUE(promises.byItem.empty());
  EXPECT_EQ(promises.itemCount, 2);
  EXPECT_EQ(pdf->deliveries, 0);
  EXPECT_EQ(receivedFolders(), before);

  FakePasteboard usable;
  usable.items = {{"text/uri-list"}, {kPromiseType}, {kPromiseType}};
  // The receivers go to the promised items in order: the PDF to item 1, the PNG to item 2.
  usable.receivers = {pdf, promisedPng()};
  promises = ImageDrop::promises(usable);
  ASSERT_EQ(promises.byItem.size(), 1u);
  // The key is the position among all items of the drag, not among the promised ones, where the
  // PNG would be 1.
  EXPECT_TRUE(promises.byItem.contains(2));
  EXPECT_EQ(promises.itemCount, 3);
  EXPECT_EQ(receivedFolders(), before + 1);
  EXPECT_EQ(log.lines().back(), "drop: 3 items, 1 promised (image/png)");
  const std::vector<QUrl> files = awaitTask(promises.byItem[2]->files());
  ASSERT_EQ(files.size(), 1u);
  // The slash keeps a folder whose name merely begins the same way from matching.
  EXPECT_TRUE(files[0].toLocalFile().startsWith(received() + "/"));
}

// An item with a file URL, no data of its own and the file's name as its suggested name. The file
// needn't exist, as only its path is used.
ImageDrop::Item fileItem(const QString& path) {
  return {QUrl::fromLocalFile(path), {}, QFileInfo(path).fileName()};
}

TEST(DropLoad, PromisedFilesComeFirstAndStandInForTheirItems) {
  QTemporaryDir folder;
  const QString a = write(folder.filePath("a.png"), "a"), b = write(folder.filePath("b.mp4"), "b");
  const QByteArray movie = "promised movie bytes";
  struct Case {
    const char* name;
    std::vector<ImageDrop::Item> providers;
    QStringList expected;
  };
  // The pasteboard below always has three items, with the promise at index 1. Three providers can
  // be matched by index, so ignored.mov gives way to the promised trip.mov, which moves to the
  // front. With two providers the indexes mean nothing, and only the promised file is taken.
  for (const Case& c : std::vector<Case>{
           {"one provider per item",
            {fileItem(a), fileItem("/elsewhere/ignored.mov"), fileItem(b)},
            {"trip.mov", "a.png", "b.mp4"}},
           {"counts differ", {fileItem(a), fileItem(b)}, {"trip.mov"}},
       }) {
    SCOPED_TRACE(c.name);
    QTemporaryDir media;
    FakePasteboard pasteboard;
    pasteboard.items = {{"text/uri-list"}, {kPromiseType}, {"text/uri-list"}};
    pasteboard.receivers = {std::make_shared<FakePromise>(
        QStringList{"video/quicktime"}, std::vector<FakePromise::File>{{"trip.mov", movie}})};
    ImageDrop::Promises promises = ImageDrop::promises(pasteboard);
    const ImageDrop drop = awaitTask(ImageDrop::load({c.providers}, promises, media.path()));
    EXPECT_EQ(names(drop.files), c.expected);
    EXPECT_TRUE(drop.images.empty());
    // The promised movie was copied into the media folder and its delivered file removed.
    EXPECT_EQ(drop.files[0].toLocalFile(), media.filePath("trip.mov"));
    EXPECT_EQ(readAll(media.filePath("trip.mov")), movie);
    // Awaiting a finished delivery again gives the same list, which still names the delivered
    // path. The path serves to show that the file there is gone after the copy.
    const std::vector<QUrl> delivered = awaitTask(promises.byItem[1]->files());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(delivered[0].toLocalFile()));
  }
}

QByteArray tiffBytes() {
  QByteArray bytes;
  // The buffer writes straight into the array, so the encoded picture is in it when save()
  // returns.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  testing::testPicture(4, 4, 2).save(&buffer, "TIFF");
  return bytes;
}

TEST(DropLoad, ReadsEachItemAsAFileAMovieCopyOrOneImage) {
  const QByteArray png = testing::pngBytes(testing::testPicture(4, 4, 1));
  const QByteArray movie = "movie bytes";
  struct Case {
    const char* name;
    QList<QUrl> urls;
    std::vector<std::pair<const char*, QByteArray>> data;
    QStringList files;  // file names; movie copies are looked at in "Imported Media"
    std::vector<std::pair<ContentType::Id, std::optional<QString>>> images;
  };
  // This file doesn't exist: a file URL is passed on as it is, without being opened.
  const QUrl file = QUrl::fromLocalFile("/somewhere/clip.mov");
  // The last part of the path supplies names: image data becomes cat.png, and movie data keeps
  // only the stem and becomes cat.mov. The address itself isn't fetched, as the case with a web
  // URL alone yields nothing.
  const QUrl web = QUrl("https://example.com/pics/cat.png");
  for (const Case& c : std::vector<Case>{
           {"a file URL and image data", {file}, {{"image/png", png}}, {"clip.mov"}, {}},
           {"a web URL and image data", {web}, {{"image/png", png}}, {}, {{ContentType::png, "cat.png"}}},
           {"PNG and TIFF data",
            {},
            {{"image/tiff", tiffBytes()}, {"image/png", png}},
            {},
            {{ContentType::png, {}}}},
           {"an unusual image type", {}, {{"image/x-portable-pixmap", "P6"}}, {}, {{ContentType::image, {}}}},
           {"movie data", {}, {{"video/mp4", movie}}, {"Dropped Movie.mp4"}, {}},
           {"movie data of a type without an extension",
            {web},
            {{"video/x-matroska", movie}},
            {"cat.mov"},
            {}},
           {"two file URLs and image data",
            {file, QUrl::fromLocalFile("/b.gif")},
            {{"image/gif", "GIF89a"}},
            {"clip.mov", "b.gif"},
            {{ContentType::gif, {}}}},
           {"a web URL alone", {web}, {}, {}, {}},
           {"text only", {}, {{"text/plain", "words"}}, {}, {}},
       }) {
    SCOPED_TRACE(c.name);
    QMimeData mime;
    // Setting an empty list would still make the drag offer a URL type, so cases without URLs
    // leave it out.
    if (!c.urls.isEmpty()) mime.setUrls(c.urls);
    for (const auto& [type, bytes] : c.data) mime.setData(type, bytes);
    // No media folder is passed, so movie data goes to "Imported Media" under the redirected data
    // root, which all tests of the process share.
    const ImageDrop drop = awaitTask(ImageDrop::load(ImageDrop::Providers::from(mime), {}));
    EXPECT_EQ(names(drop.files), c.files);
    // An assertion, because the loop below indexes drop.images by the expected count.
    ASSERT_EQ(drop.images.size(), c.images.size());
    for (std::size_t i = 0; i < c.images.size(); ++i) {
      EXPECT_EQ(drop.images[i].type, ContentType(c.images[i].first));
      EXPECT_EQ(drop.images[i].name, c.images[i].second);
    }
    // In the case with both TIFF and PNG data, the TIFF comes first in the drag, so this shows
    // that the PNG was chosen and its bytes passed on unchanged.
    if (c.images.size() == 1 && c.images[0].first == ContentType::png) {
      EXPECT_EQ(drop.images[0].data, png);
    }
    for (const QUrl& kept : drop.files) {
      // Picks out the copies; dropped file URLs lie elsewhere and have no content to compare.
      if (kept.toLocalFile().startsWith(importedMedia() + "/")) {
        EXPECT_EQ(readAll(kept.toLocalFile()), movie);
      }
    }
  }
}

// Qt's raster engine splits the main thread's large fills and image draws over the global pool and
// waits for them: a long copy of a dropped movie must not need a thread of it.
TEST(DropLoad, MovieDataIsCopiedWithoutAThreadOfTheGlobalPool) {
  testing::NarrowGlobalPool global;
  // From here until release() the pool has no thread to spare, so work handed to it would not
  // start.
  ASSERT_TRUE(global.hold());
  QMimeData mime;
  // Keep these the same bytes as in the video/mp4 case of the test above. That test may have left
  // a Dropped Movie.mp4 in the shared folder, and a different movie would be named Dropped Movie
  // 2.mp4.
  mime.setData("video/mp4", "movie bytes");
  QCoro::Task<ImageDrop> loading = ImageDrop::load(ImageDrop::Providers::from(mime), {});
  // Polled rather than awaited, so that a copy stuck behind the pool fails this check instead of
  // holding up the test. The pool is released only afterwards, which then lets such a copy end for
  // the awaitTask below.
  EXPECT_TRUE(global.eventually([&] { return loading.isReady(); })) << "the copy waits for the global pool";
  global.release();
  EXPECT_EQ(names(awaitTask(std::move(loading)).files), QStringList{"Dropped Movie.mp4"});
}

TEST(KeepCopy, NamesTheCopyAndReusesOnlyTheSameMovie) {
  struct Case {
    const char* name;
    QString source;  // file name in the source folder
    std::optional<QString> suggestedName;
    ContentType type;
    std::optional<QByteArray> existing;  // already in the folder under the first candidate name
    QString expected;
    bool copied;
  };
  // "the movie's BYTES" in the cases has the same length as this, so a comparison by size alone
  // would take the two for the same movie.
  const QByteArray bytes = "the movie's bytes";
  for (const Case& c : std::vector<Case>{
           {"a slash in the suggested name",
            "x.mov",
            "a/b.mov",
            ContentType::quickTimeMovie,
            {},
            "a-b.mov",
            true},
           {"no extension anywhere", "clip", {}, ContentType::movie, {}, "clip.mov", true},
           {"the type's extension", "clip", {}, ContentType::mpeg4Movie, {}, "clip.mp4", true},
           {"the same movie again", "clip.mov", {}, ContentType::quickTimeMovie, bytes, "clip.mov", false},
           {"another movie of the same name and size",
            "clip.mov",
            {},
            ContentType::quickTimeMovie,
            "the movie's BYTES",
            "clip 2.mov",
            true},
           {"another size", "clip.mov", {}, ContentType::quickTimeMovie, "short", "clip 2.mov", true},
       }) {
    SCOPED_TRACE(c.name);
    QTemporaryDir from, into;
    const QString source = write(from.filePath(c.source), bytes);
    // The name tried first is the expected one without its number: "clip 2.mov" gives "clip.mov".
    // That is where the existing file has to lie to be in the way.
    const QString firstName =
        c.expected.contains(" 2.") ? QString(c.expected).replace(" 2.", ".") : c.expected;
    if (c.existing) write(into.filePath(firstName), *c.existing);
    const std::optional<QUrl> kept =
        ImageDrop::keepCopy(QUrl::fromLocalFile(source), c.suggestedName, c.type, into.path());
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->toLocalFile(), into.filePath(c.expected));
    EXPECT_EQ(readAll(kept->toLocalFile()), bytes);
    // An existing file counts 1, plus 1 if a copy was made: 2 for another movie, 1 for the same
    // one reused. Hidden files are included, so a temporary file left behind would be counted too.
    EXPECT_EQ(QDir(into.path()).entryList(QDir::Files | QDir::Hidden).size(), c.existing ? 1 + c.copied : 1);
  }
  // A source that can't be read gives no URL and leaves nothing in the folder, not even a partial
  // copy.
  QTemporaryDir into;
  EXPECT_EQ(ImageDrop::keepCopy(QUrl::fromLocalFile("/no/such/movie.mov"), std::nullopt,
                                ContentType::quickTimeMovie, into.path()),
            std::nullopt);
  EXPECT_TRUE(QDir(into.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A destination as every drop target is one: the drop's items copied while the event lasts.
class DropTarget : public QWidget {
 public:
  DropTarget() { setAcceptDrops(true); }
  std::optional<ImageDrop::Providers> providers;
  ImageDrop::Promises promises;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (ImageDrop::offers(*event->mimeData())) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    // Taken during the event, because the mime data belongs to the drag and may be gone once the
    // handler returns.
    ImageDrop::Providers offered = ImageDrop::Providers::from(*event->mimeData());
    if (offered.items.empty()) {
      event->ignore();
      return;
    }
    // Must come before the move below, as the pasteboard is made from the offered items.
    promises = ImageDrop::promises(ImageDrop::ProviderPasteboard(offered));
    providers = std::move(offered);
    event->acceptProposedAction();
  }
};

TEST(DropEvent, ADropOnAWidgetIsReadAfterItsDataIsGone) {
  QTemporaryDir folder;
  const QString a = write(folder.filePath("a.mov"), "a"), b = write(folder.filePath("b.png"), "b");
  const QByteArray png = testing::pngBytes(testing::testPicture(4, 4, 3));
  DropTarget target;
  target.resize(100, 100);
  target.show();
  {
    // Destroyed at the end of this block, before load() runs, so the drop can only be read from
    // what the target copied.
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    mime->setData("image/png", png);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    EXPECT_TRUE(drop.isAccepted());
  }
  ASSERT_TRUE(target.providers.has_value());
  // Two file URLs and the image data make three items. None of them is a promise, so nothing is
  // paired.
  EXPECT_EQ(target.promises.itemCount, 3);
  EXPECT_TRUE(target.promises.byItem.empty());
  const ImageDrop drop = awaitTask(ImageDrop::load(*target.providers, target.promises));
  EXPECT_EQ(drop.files, (std::vector<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
  // Of the two dropped files only the PNG is a picture; the movie is left out.
  EXPECT_EQ(drop.imageFiles(), std::vector<QUrl>{QUrl::fromLocalFile(b)});
  ASSERT_EQ(drop.images.size(), 1u);
  EXPECT_EQ(drop.images[0].data, png);
  EXPECT_EQ(drop.images[0].type, ContentType(ContentType::png));

  QMimeData text;
  text.setText("words");
  EXPECT_FALSE(ImageDrop::offers(text));
  QDropEvent refused(QPointF(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace zoetra
