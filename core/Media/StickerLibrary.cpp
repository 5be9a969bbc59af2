// The sticker library: roots, scans, search, refresh, removal, and the import entry points that
// hand their file work to the serial import worker.
#include "Media/StickerLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <cerrno>
#include <system_error>

#include "Base/PoolTask.h"
#include "Base/ZoetraPaths.h"
#include "Integration/ZoetraEventSink.h"
#include "Resources/ZoetraResources.h"

namespace zoetra {

namespace {

StickerLibrary::Sticker stickerOf(const QFileInfo& file, const QString& category, bool bundled) {
  QString name = file.completeBaseName();
  name.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
  return {QUrl::fromLocalFile(file.absoluteFilePath()), name, category, bundled};
}

QString trimSpacesAndTabs(const QString& text) {
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  qsizetype from = 0, to = text.size();
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  return text.mid(from, to - from);
}

struct ImportOutcome {
  StickerImportResult result;
  StickerHashes hashes;
  std::optional<int> indexError;  // the code of a failed index write
};

}  // namespace

namespace {

FileChooser& sharedChooser() {
  static FileChooser chooser;
  return chooser;
}

StickerLibrary*& sharedLibrary() {
  static StickerLibrary* library = nullptr;
  return library;
}

}  // namespace

StickerLibrary& StickerLibrary::shared() {
  // Never destroyed: it outlives every window and must not run after the application object.
  StickerLibrary*& library = sharedLibrary();
  if (!library) {
    StickerLibraryServices services;
    services.chooseFiles = sharedChooser();
    library = new StickerLibrary(std::nullopt, true, std::move(services));
  }
  return *library;
}

void StickerLibrary::setSharedFileChooser(FileChooser chooser) {
  sharedChooser() = chooser;
  if (StickerLibrary* library = sharedLibrary()) library->chooseFiles_ = std::move(chooser);
}

StickerLibrary::StickerLibrary(std::optional<QString> rootOverride, bool includesBundled,
                               StickerLibraryServices services, QObject* parent)
    : QObject(parent),
      rootOverride_(std::move(rootOverride)),
      includesBundled_(includesBundled),
      sink_(services.sink != nullptr ? services.sink : &ZoetraEventSink::shared()),
      chooseFiles_(std::move(services.chooseFiles)),
      bundledRootPath_(std::move(services.bundledRootPath)) {
  importPool_.setMaxThreadCount(1);
  stickers_ = scanAll();
}

StickerLibrary::~StickerLibrary() { importPool_.waitForDone(); }

QString StickerLibrary::userRoot() const {
  const QString root = ZoetraPaths::ensure(
      rootOverride_ ? *rootOverride_
                    : QDir(ZoetraPaths::ensure(ZoetraPaths::layout().data)).filePath("Stickers"));
  const QString resolved = QFileInfo(root).canonicalFilePath();
  return resolved.isEmpty() ? QFileInfo(root).absoluteFilePath() : resolved;
}

std::optional<QString> StickerLibrary::bundledRoot() const {
  if (!includesBundled_) return std::nullopt;
  if (bundledRootPath_) return bundledRootPath_;
  return ZoetraResources::directory(QStringLiteral("Stickers"));
}

std::vector<StickerLibrary::Sticker> StickerLibrary::scan(const QString& root, bool bundled) {
  std::vector<Sticker> list;
  for (const QFileInfo& entry : stickers::sortedEntries(root)) {
    if (entry.isDir()) {
      for (const QFileInfo& file : stickers::sortedEntries(entry.filePath())) {
        if (stickers::isStickerFile(file.fileName()))
          list.push_back(stickerOf(file, entry.fileName(), bundled));
      }
    } else if (stickers::isStickerFile(entry.fileName())) {
      list.push_back(stickerOf(entry, looseCategory, bundled));
    }
  }
  return list;
}

std::vector<StickerLibrary::Sticker> StickerLibrary::scanAll() const {
  std::vector<Sticker> list = scan(userRoot(), false);
  if (const std::optional<QString> bundled = bundledRoot()) {
    std::vector<Sticker> builtIn = scan(*bundled, true);
    list.insert(list.end(), builtIn.begin(), builtIn.end());
  }
  return list;
}

void StickerLibrary::publish(std::vector<Sticker> list) {
  ++publications_;
  stickers_ = std::move(list);
  emit stickersChanged();
}

QStringList StickerLibrary::categories() const {
  QStringList names;
  for (const Sticker& sticker : stickers_) {
    if (!names.contains(sticker.category)) names << sticker.category;
  }
  return names;
}

std::vector<StickerLibrary::Sticker> StickerLibrary::search(const QString& query,
                                                            const std::optional<QString>& category) const {
  const QString needle = trimSpacesAndTabs(query).toLower();
  std::vector<Sticker> found;
  for (const Sticker& sticker : stickers_) {
    if (category && sticker.category != *category) continue;
    if (needle.isEmpty() || sticker.name.toLower().contains(needle) ||
        sticker.category.toLower().contains(needle))
      found.push_back(sticker);
  }
  return found;
}

void StickerLibrary::reload() { publish(scanAll()); }

QCoro::Task<> StickerLibrary::refresh() {
  QPointer<StickerLibrary> self(this);
  const QString user = userRoot();
  const std::optional<QString> bundled = bundledRoot();
  // A removal or an import that published while the scan ran may postdate what the scan read (a
  // removed sticker would come back): the disk is read again until no list was published meanwhile.
  for (;;) {
    const std::uint64_t seen = publications_;
    // Tasks are awaited from locals: GCC 12 mishandles temporaries that live across a suspension.
    QCoro::Task<std::vector<Sticker>> scanning = awaitOnPool(nullptr, [user, bundled] {
      std::vector<Sticker> all = scan(user, false);
      if (bundled) {
        std::vector<Sticker> builtIn = scan(*bundled, true);
        all.insert(all.end(), builtIn.begin(), builtIn.end());
      }
      return all;
    });
    std::vector<Sticker> list = co_await scanning;
    if (!self) co_return;
    if (publications_ != seen) continue;
    if (list != stickers_) publish(std::move(list));
    co_return;
  }
}

void StickerLibrary::remove(const Sticker& sticker) {
  if (sticker.bundled) return;
  const QString path = sticker.url.toLocalFile();
  QFile file(path);
  errno = 0;
  if (!file.moveToTrash()) {
    const int code = errno != 0 ? errno : EIO;
    throw std::system_error(code, std::generic_category(), file.errorString().toStdString());
  }
  if (hashes_) hashes_->erase(path);
  std::vector<Sticker> kept = stickers_;
  std::erase_if(kept, [&](const Sticker& each) { return each.url == sticker.url; });
  publish(std::move(kept));
}

QCoro::Task<StickerLibrary::ImportResult> StickerLibrary::importImages(std::vector<QUrl> urls,
                                                                       std::optional<QString> category) {
  QPointer<StickerLibrary> self(this);
  const QString root = userRoot();
  std::optional<StickerHashes> known = hashes_;
  QCoro::Task<ImportOutcome> importing = awaitOnPool(&importPool_, [root, known, urls, category] {
    ImportJob job{root, known ? *known : stickers::readIndex(root)};
    ImportOutcome done;
    done.result = job.run(urls, category);
    try {
      job.saveIndex();
    } catch (const std::system_error& error) {
      done.indexError = error.code().value();
    }
    done.hashes = std::move(job.hashes);
    return done;
  });
  ImportOutcome outcome = co_await importing;
  if (!self) co_return outcome.result;
  hashes_ = std::move(outcome.hashes);
  if (outcome.indexError)
    sink_->noteFailure(QStringLiteral("stickers.index"), QStringLiteral("QFileDevice"), *outcome.indexError);
  if (outcome.result.added > 0) co_await refresh();
  co_return outcome.result;
}

QCoro::Task<StickerLibrary::ImportResult> StickerLibrary::importImageData(
    QByteArray data, ContentType type, std::optional<QString> suggestedName,
    std::optional<QString> category) {
  const QString base = stickers::cleanName(suggestedName.value_or(QStringLiteral("Sticker")));
  QCoro::Task<std::optional<QUrl>> staging =
      awaitOnPool(nullptr, [data, type, base] { return stickers::stage(data, type, base); });
  const std::optional<QUrl> staged = co_await staging;
  if (!staged) {
    ImportResult result;
    result.skipped << suggestedName.value_or(QStringLiteral("image"));
    co_return result;
  }
  // Tasks made before they are awaited: gcc 12 destroys the temporaries of a co_await expression (a
  // braced list, the parameters the values move into) twice.
  std::vector<QUrl> urls{*staged};
  QCoro::Task<ImportResult> importing = importImages(std::move(urls), std::move(category));
  ImportResult result = co_await std::move(importing);
  QDir(QFileInfo(staged->toLocalFile()).path()).removeRecursively();
  co_return result;
}

QCoro::Task<int> StickerLibrary::addFolder(QUrl url) {
  std::vector<QUrl> urls{url};
  QCoro::Task<ImportResult> importing = importImages(std::move(urls), std::nullopt);
  const ImportResult result = co_await std::move(importing);
  co_return result.added;
}

QCoro::Task<std::optional<StickerLibrary::ImportResult>> StickerLibrary::runAddImagesPanel(
    std::optional<QString> category) {
  if (!chooseFiles_) co_return std::nullopt;
  OpenPanelRequest request;
  request.multiple = true;
  request.message = QStringLiteral(
      "Choose images (PNG, GIF, APNG, WebP, JPEG or HEIC) or folders of them. They're copied into Zoetra's "
      "sticker "
      "library.");
  request.prompt = QStringLiteral("Add to Library");
  request.types = {ContentType::image};
  request.folders = true;
  request.purpose = PanelPurpose::stickers;
  std::vector<QUrl> chosen = chooseFiles_(request);
  if (chosen.empty()) co_return std::nullopt;
  QCoro::Task<ImportResult> importing = importImages(std::move(chosen), std::move(category));
  co_return co_await std::move(importing);
}

}  // namespace zoetra
