// StickerPicker: the toolbar's sticker popover: search, the folder filter, adding images or a
// folder to the library, the lazy grid of tiles, revealing and removing a sticker, and drops.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Media/ImageDrop.h"
#include "Media/StickerLibrary.h"

class QStackedWidget;

namespace zoetra {

class DocumentSlice;
class GButton;
class GDropZone;
class GInspectorRow;
class GScrollView;
class GSearchField;
class GSelect;
class GStatusLine;
class SearchUseNotifier;
class StickerGrid;
class ZoetraEventSink;
struct GMenuItem;

// 420 × 440, made by the toolbar's Stickers popover with the document and the popover's dismiss.
// Everything runs on the main thread; imports and scans run inside the library. Its tasks hold it
// weakly: a result that arrives after the picker closed changes only the library (and notes its
// usage event). Removals are confirmed through the confirmation holder above the picker; without
// one, "Remove from Library…" does nothing.
class StickerPicker : public QWidget {
  Q_OBJECT

 public:
  static constexpr int width = 420;
  static constexpr int height = 440;
  static constexpr int inset = 16;
  static constexpr int rowSpacing = 12;
  static constexpr int headerSpacing = 8;
  static constexpr qreal highlightRadius = 8;
  static constexpr qreal highlightWidth = 2;

  using Sticker = StickerLibrary::Sticker;
  enum class Body { dropZone, noMatch, grid };

  // On the shared sticker library, noting on the shared sink.
  StickerPicker(DocumentSlice& document, std::function<void()> dismiss, QWidget* parent = nullptr);
  // On a library and a sink of the caller's, which outlive the picker's work.
  StickerPicker(DocumentSlice& document, std::function<void()> dismiss, StickerLibrary& library,
                ZoetraEventSink& sink, QWidget* parent = nullptr);
  ~StickerPicker() override;

  // --- State ---
  QString query() const { return query_; }
  // As typing does: the field shows it and the grid follows.
  void setQuery(const QString& query);
  const std::optional<QString>& category() const { return category_; }
  // As the Folder menu does, noting the choice.
  void chooseCategory(const std::optional<QString>& category);
  // The filter in force: none while the Folder row is hidden.
  std::optional<QString> activeCategory() const;
  const std::optional<QString>& message() const { return message_; }
  bool dropTargeted() const { return dropTargeted_; }
  Body body() const;
  std::vector<Sticker> shown() const;

  // --- What the controls and menus do ---
  void addImages();
  void addFolder();
  // Adds the sticker at the playhead and closes the popover.
  void choose(const Sticker& sticker);
  // A tile's context menu.
  QList<GMenuItem> menuItems(const Sticker& sticker);
  void reveal(const Sticker& sticker);
  // Posts the removal question to the confirmation holder above the picker, if any.
  void askToRemove(const Sticker& sticker);
  void remove(const Sticker& sticker);

  // --- Parts, for the popover's focus and for tests ---
  GSearchField& searchField() const { return *search_; }
  GButton& addImagesButton() const { return *addImagesButton_; }
  GButton& addFolderButton() const { return *addFolderButton_; }
  GInspectorRow& folderRow() const { return *folderRow_; }
  GSelect& folderSelect() const { return *folderSelect_; }
  GStatusLine& messageLine() const { return *messageLine_; }
  GDropZone& dropZone() const { return *dropZone_; }
  GStatusLine& noMatchLine() const { return *noMatchLine_; }
  GScrollView& scrollView() const { return *scroll_; }
  StickerGrid& grid() const { return *grid_; }

  QSize sizeHint() const override { return {width, height}; }

 signals:
  // The message line changed: an add, a drop or a removal finished.
  void messageChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  // Brings every part in line with the library and the state.
  void sync();
  void setMessage(const QString& message);
  void setDropTargeted(bool targeted);
  void report(const StickerImportResult& result);

  static QCoro::Task<> runAddImages(QPointer<StickerPicker> self, QPointer<StickerLibrary> library,
                                    ZoetraEventSink* sink);
  static QCoro::Task<> runAddFolder(QPointer<StickerPicker> self, QPointer<StickerLibrary> library,
                                    ZoetraEventSink* sink, QUrl folder);
  static QCoro::Task<> receiveDrop(QPointer<StickerPicker> self, QPointer<StickerLibrary> library,
                                   ZoetraEventSink* sink, ImageDrop::Providers providers,
                                   ImageDrop::Promises promises);

  DocumentSlice& document_;
  std::function<void()> dismiss_;
  QPointer<StickerLibrary> library_;
  ZoetraEventSink& sink_;
  QString query_;
  std::optional<QString> category_;
  std::optional<QString> message_;
  bool dropTargeted_ = false;
  std::unique_ptr<SearchUseNotifier> searchUse_;

  GSearchField* search_ = nullptr;
  GButton* addImagesButton_ = nullptr;
  GButton* addFolderButton_ = nullptr;
  GInspectorRow* folderRow_ = nullptr;
  GSelect* folderSelect_ = nullptr;
  GStatusLine* messageLine_ = nullptr;
  QStackedWidget* body_ = nullptr;
  GDropZone* dropZone_ = nullptr;
  QWidget* noMatch_ = nullptr;
  GStatusLine* noMatchLine_ = nullptr;
  GScrollView* scroll_ = nullptr;
  StickerGrid* grid_ = nullptr;
  QWidget* highlight_ = nullptr;
};

}  // namespace zoetra
