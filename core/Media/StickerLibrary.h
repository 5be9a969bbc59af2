// StickerLibrary: the process's collection of sticker images in the user's folder and the bundle,
// with search, background refresh, removal to the Trash and imports without duplicates.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <vector>

#include "Base/FileChooser.h"
#include "Media/StickerImport.h"

namespace zoetra {

class ZoetraEventSink;

// What a library uses of the process; each empty field takes the process's own.
struct StickerLibraryServices {
  ZoetraEventSink* sink = nullptr;         // ZoetraEventSink::shared()
  FileChooser chooseFiles;                 // none: the add panel shows nothing
  std::optional<QString> bundledRootPath;  // in place of the bundle's "Stickers" (tests)
};

// Main thread only: every member runs there, and background scans and imports return to it before
// they change anything here. Imports run one after another on a worker of their own.
class StickerLibrary : public QObject {
  Q_OBJECT

 public:
  struct Sticker {
    QUrl url;          // the image file, and the sticker's identity
    QString name;      // the file name without extension, "-" and "_" as spaces
    QString category;  // the first-level folder's name, or "My Stickers"
    bool bundled = false;
    friend bool operator==(const Sticker&, const Sticker&) = default;
  };
  using HashEntry = StickerHashEntry;
  using ImportResult = StickerImportResult;

  static inline const QString looseCategory = QStringLiteral("My Stickers");

  // Made on first use: the default user root and the bundle's stickers.
  static StickerLibrary& shared();
  // The add panel's file chooser for the shared library, whether or not it is made yet: launch
  // sets it without making the library, whose first scan can wait until something needs it.
  static void setSharedFileChooser(FileChooser chooser);

  // Scans both roots at once, on the calling thread.
  explicit StickerLibrary(std::optional<QString> rootOverride = std::nullopt, bool includesBundled = true,
                          StickerLibraryServices services = {}, QObject* parent = nullptr);
  ~StickerLibrary() override;

  // Created (0700) on every use, symbolic links resolved: every path derived from it is resolved.
  QString userRoot() const;
  std::optional<QString> bundledRoot() const;

  const std::vector<Sticker>& stickers() const { return stickers_; }
  // Distinct categories in order of first appearance: the user's first.
  QStringList categories() const;
  // Case-insensitive match of the query (spaces and tabs trimmed) against name or category.
  std::vector<Sticker> search(const QString& query,
                              const std::optional<QString>& category = std::nullopt) const;
  // Rescans on this thread and always publishes.
  void reload();
  // Rescans on a worker; publishes only a list that differs.
  QCoro::Task<> refresh();
  // Moves a user sticker's file to the Trash; throws std::system_error with the system's message,
  // changing nothing, when it cannot. Built-in stickers are left alone.
  void remove(const Sticker& sticker);

  // One root's stickers: its loose files, then each first-level folder's, in the file browser's
  // order; hidden entries skipped, nothing opened. Any thread.
  static std::vector<Sticker> scan(const QString& root, bool bundled);

  // The in-memory index; none until the first import has read it.
  const std::optional<StickerHashes>& hashes() const { return hashes_; }

  QCoro::Task<ImportResult> importImages(std::vector<QUrl> urls, std::optional<QString> category);
  // Pasted or dropped data: staged as "<name>.<ext>" (PNG for types kept as no file of their own),
  // imported, and the staged copy removed.
  QCoro::Task<ImportResult> importImageData(QByteArray data, ContentType type,
                                            std::optional<QString> suggestedName,
                                            std::optional<QString> category);
  QCoro::Task<int> addFolder(QUrl url);
  // None when the panel was cancelled or nothing was chosen.
  QCoro::Task<std::optional<ImportResult>> runAddImagesPanel(std::optional<QString> category);

 signals:
  void stickersChanged();

 private:
  std::vector<Sticker> scanAll() const;
  void publish(std::vector<Sticker> list);

  std::optional<QString> rootOverride_;
  bool includesBundled_;
  ZoetraEventSink* sink_;
  FileChooser chooseFiles_;
  std::optional<QString> bundledRootPath_;
  std::vector<Sticker> stickers_;
  std::uint64_t publications_ = 0;  // lists published so far; tells a refresh its scan is stale
  std::optional<StickerHashes> hashes_;
  // One thread: jobs queue behind one another, so two imports never write the root at once.
  QThreadPool importPool_;
};

}  // namespace zoetra
